/*
 * Checks that a small XML tree can be built, written as bytes and read back unchanged, and that
 * malformed text is refused. The helper functions create a root element and set or get its
 * attributes, while xmlData writes the tree out. Reading goes through createXmlWithData for a
 * QString or XmlElement::parse for bytes; both return an optional that is empty on failure, so it
 * has to be checked before use.
 */
#include "framework/data/XmlEnvelope.h"

#include <QtTest>

class TestDataXml : public QObject {
    Q_OBJECT
private slots:
    void documentRoundTrip()
    {
        XmlElement root = createEmptyXMLDocument();
        QCOMPARE(root.name(), QStringLiteral("root"));
        addXMLAttribute(root, QStringLiteral("vid"), QStringLiteral("5"));
        addXMLAttribute(root, QStringLiteral("opf"), QStringLiteral("4"));
        addXMLAttribute(root, QStringLiteral("ds"), QStringLiteral("PD94bWw+Cg=="));
        addXMLAttribute(root, QStringLiteral("us"), QStringLiteral(""));

        const QByteArray xml = root.xmlData();
        // Searching for the element instead of comparing all the output leaves room for text
        // around it, such as a declaration. The match still fixes the attribute order as the order
        // of adding, and requires the empty attribute to be written.
        QVERIFY(xml.contains("<root vid=\"5\" opf=\"4\" ds=\"PD94bWw+Cg==\" us=\"\"/>"));

        const auto parsed = createXmlWithData(QString::fromUtf8(xml));
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->name(), QStringLiteral("root"));
        QCOMPARE(parsed->attributes(), root.attributes());
        QCOMPARE(getXMLAttribute(&*parsed, QStringLiteral("ds")), QStringLiteral("PD94bWw+Cg=="));
        QCOMPARE(getXMLAttribute(&*parsed, QStringLiteral("us")), QStringLiteral(""));
    }

    void missingAttributeIsEmptyText()
    {
        const XmlElement root = createEmptyXMLDocument();
        const QString missing = getXMLAttribute(&root, QStringLiteral("as"));
        // Null has to be tested by itself, because comparing with an empty literal would accept a
        // null string too.
        QVERIFY(!missing.isNull() && missing.isEmpty());
        // A null element pointer is allowed and gives the same result as a missing attribute.
        const QString noElement = getXMLAttribute(nullptr, QStringLiteral("as"));
        QVERIFY(!noElement.isNull() && noElement.isEmpty());
    }

    // Readers normalise raw tabs and line ends in attribute values to spaces.
    void awkwardAttributeValuesSurvive()
    {
        XmlElement root = createEmptyXMLDocument();
        const QString value = QString::fromUtf8("a\tb\r\nc \"q\" 'x' <&> \xF0\x9F\x98\x80");
        // For the tab, CR and LF to come back, the writer has to put them out as character
        // references; the quotes, < and & need escaping as well.
        addXMLAttribute(root, QStringLiteral("ts"), value);
        const auto parsed = XmlElement::parse(root.xmlData());
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->attribute(QStringLiteral("ts")), value);
    }

    void addingAnAttributeAgainReplacesItInPlace()
    {
        XmlElement root = createEmptyXMLDocument();
        addXMLAttribute(root, QStringLiteral("a"), QStringLiteral("1"));
        addXMLAttribute(root, QStringLiteral("b"), QStringLiteral("2"));
        // Setting "a" again changes its value but not its place: the list goes from a=1, b=2 to
        // a=3, b=2.
        addXMLAttribute(root, QStringLiteral("a"), QStringLiteral("3"));
        QCOMPARE(root.attributes().size(), 2);
        QCOMPARE(root.attributes().first().second, QStringLiteral("3"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no declaration") << "<root vid=\"7\"/>" << true;
        QTest::newRow("declaration") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root vid=\"7\"></root>" << true;
        QTest::newRow("single quotes") << "<root vid='7'/>" << true;
        QTest::newRow("children") << "<root vid=\"7\"><a>t</a><b/></root>" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not closed") << "<root vid=\"7\">" << false;
        // A document has exactly one root element, so a second one makes the whole text fail
        // instead of being ignored.
        QTest::newRow("two roots") << "<root vid=\"7\"/><root/>" << false;
        QTest::newRow("text only") << "vid=7" << false;
        QTest::newRow("duplicate attribute") << "<root vid=\"1\" vid=\"2\"/>" << false;
        QTest::newRow("null") << QString() << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const auto parsed = createXmlWithData(text);
        QCOMPARE(parsed.has_value(), ok);
        // Dereferencing is valid only for rows that parsed, and those rows all carry vid 7
        // whatever their quoting or content.
        if (ok)
            QCOMPARE(getXMLAttribute(&*parsed, QStringLiteral("vid")), QStringLiteral("7"));
    }

    void nestedElementsKeepTheirShape()
    {
        const auto parsed = XmlElement::parse("<root><a x=\"1\">one<b/>two</a><c/></root>");
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->children().size(), 2);
        const XmlElement& a = parsed->children().first();
        QCOMPARE(a.attribute(QStringLiteral("x")), QStringLiteral("1"));
        // The text pieces on either side of the child b are joined, "one" and "two", so their
        // position relative to the child is not kept in text().
        QCOMPARE(a.text(), QStringLiteral("onetwo"));
        QCOMPARE(a.children().first().name(), QStringLiteral("b"));
        // Writing the tree and parsing it again checks that children, not just attributes, reach
        // the output.
        QCOMPARE(XmlElement::parse(parsed->xmlData())->children().size(), 2);
    }

    void deepNestingDoesNotExhaustTheStack()
    {
        // Builds well-formed input of any depth; a depth of 2 gives <a><a></a></a>.
        const auto nested = [](int depth) {
            return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
        };
        QVERIFY(XmlElement::parse(nested(100)).has_value());
        // This input is well formed but must be refused because of its depth. Code that recurses
        // once per level would risk running out of stack here, so the parser has to give up and
        // return an empty result.
        QVERIFY(!XmlElement::parse(nested(200000)).has_value());
    }
};

QTEST_GUILESS_MAIN(TestDataXml)
#include "test_data_xml.moc"
