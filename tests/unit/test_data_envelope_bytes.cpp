// The byte-level writer and reader of single-element documents and the byte Base64 decoder
// must agree exactly with the general XML element and the text decoder they stand in for.

#include "framework/data/Base64.h"
#include "framework/data/Numbers.h"
#include "framework/data/XmlEnvelope.h"

#include <QtTest>

class TestDataEnvelopeBytes : public QObject {
    Q_OBJECT
private slots:
    void writerMatchesElementWriter_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("base64") << QStringLiteral("PD94bWw+Cg==");
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("markup and quotes") << QStringLiteral("a&b<c>d\"e'f");
        QTest::newRow("tab and line ends") << QStringLiteral("a\tb\nc\rd\r\n");
        QTest::newRow("non-ASCII") << QStringLiteral("Zoë → ☃");
    }

    void writerMatchesElementWriter()
    {
        QFETCH(QString, value);
        XmlElement element = createEmptyXMLDocument();
        addXMLAttribute(element, QStringLiteral("vid"), QStringLiteral("5"));
        addXMLAttribute(element, QStringLiteral("ts"), value);
        const XmlAttributeElement bytes{"root", {{"vid", "5"}, {"ts", value.toUtf8()}}};
        QCOMPARE(singleElementXmlData(bytes), element.xmlData());

        const auto read = readSingleElementXml(singleElementXmlData(bytes));
        QVERIFY(read.has_value());
        QCOMPARE(read->attributes, bytes.attributes);
    }

    void readerAgreesWithFullReader_data()
    {
        QTest::addColumn<QByteArray>("xml");
        const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        QTest::newRow("plain") << decl + "<root vid=\"5\" ts=\"QUJD\"/>";
        QTest::newRow("no attributes") << decl + "<root/>";
        QTest::newRow("spacing") << decl + "\n<root\n\tvid=\"5\"  ts=\"\" />\n\n";
        QTest::newRow("references") << decl + "<root ts=\"a&amp;b&#10;c&lt;\"/>";
        QTest::newRow("raw tab") << decl + "<root ts=\"a\tb\"/>";
        QTest::newRow("raw greater-than") << decl + "<root ts=\"a>b\"/>";
        QTest::newRow("namespace declaration") << decl + "<root xmlns=\"urn:x\" ts=\"A\"/>";
        QTest::newRow("prefixed name") << decl + "<root a:b=\"1\"/>";
        QTest::newRow("duplicate attribute") << decl + "<root ts=\"A\" ts=\"B\"/>";
        QTest::newRow("no space between") << decl + "<root vid=\"5\"ts=\"A\"/>";
        QTest::newRow("single quotes") << decl + "<root ts='A'/>";
        QTest::newRow("content") << decl + "<root ts=\"A\">\n</root>";
        QTest::newRow("text content") << decl + "<root ts=\"A\">hi</root>";
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + decl + "<root ts=\"A\"/>";
        QTest::newRow("no declaration") << QByteArray("<root ts=\"A\"/>");
        QTest::newRow("comment after") << decl + "<root ts=\"A\"/><!-- x -->";
        QTest::newRow("comments before") << decl + "<!-- one -->\n<!--two-->\n<root ts=\"A\"/>\n";
        QTest::newRow("comment with a dash") << decl + "<!-- a-b -->\n<root ts=\"A\"/>";
        QTest::newRow("comment holding two dashes") << decl + "<!-- a--b -->\n<root ts=\"A\"/>";
        QTest::newRow("comment ending in a dash") << decl + "<!-- a --->\n<root ts=\"A\"/>";
        QTest::newRow("comment not closed") << decl + "<!-- a \n<root ts=\"A\"/>";
        QTest::newRow("comment in UTF-8") << decl + "<!-- caf\xC3\xA9 -->\n<root ts=\"A\"/>";
        QTest::newRow("comment in bad UTF-8") << decl + "<!-- caf\xC3 -->\n<root ts=\"A\"/>";
        QTest::newRow("comment with a control character") << decl + "<!-- a\x01 -->\n<root ts=\"A\"/>";
        QTest::newRow("second root") << decl + "<root/><root/>";
        QTest::newRow("non-ASCII value") << decl + "<root ts=\"Zo\xC3\xAB\"/>";
        QTest::newRow("invalid UTF-8") << decl + "<root ts=\"\xC3\"/>";
        QTest::newRow("unterminated value") << decl + "<root ts=\"A/>";
        QTest::newRow("unclosed") << decl + "<root ts=\"A\"";
        QTest::newRow("less-than in value") << decl + "<root ts=\"a<b\"/>";
        QTest::newRow("empty") << QByteArray();
    }

    void readerAgreesWithFullReader()
    {
        QFETCH(QByteArray, xml);
        const std::optional<XmlElement> full = createXmlWithData(dataToStr(xml));
        const std::optional<XmlAttributeElement> fast = readSingleElementXml(xml);
        QCOMPARE(fast.has_value(), full.has_value());
        if (!full)
            return;
        QCOMPARE(fast->name, full->name().toUtf8());
        QCOMPARE(qsizetype(fast->attributes.size()), full->attributes().size());
        for (qsizetype i = 0; i < full->attributes().size(); ++i) {
            QCOMPARE(fast->attributes[size_t(i)].first, full->attributes().at(i).first.toUtf8());
            QCOMPARE(fast->attributes[size_t(i)].second, full->attributes().at(i).second.toUtf8());
        }
    }

    void base64BytesAgreeWithText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("padded") << QByteArray("YWJjZA==");
        QTest::newRow("unpadded") << QByteArray("YWJjZA");
        QTest::newRow("long") << QByteArray("TG9yZW0gaXBzdW0gZG9sb3Igc2l0IGFtZXQsIGNvbnNlY3RldHVy");
        QTest::newRow("spaces inside quartets") << QByteArray("YW Jj\r\nZA\t==");
        QTest::newRow("lone sextet") << QByteArray("YWJjZ");
        QTest::newRow("lone sextet padded") << QByteArray("YWJjZ=");
        QTest::newRow("too much padding") << QByteArray("YWJjZ===");
        QTest::newRow("padding inside") << QByteArray("YW==JjZA");
        QTest::newRow("bad character late") << QByteArray("YWJjZGVmZ2hp*");
        QTest::newRow("non-ASCII") << QByteArray("YWJj\xC3\xA9");
    }

    void base64BytesAgreeWithText()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(decodeBase64Bytes(text), decodeBase64ToData(QString::fromLatin1(text)));
    }
};

QTEST_GUILESS_MAIN(TestDataEnvelopeBytes)
#include "test_data_envelope_bytes.moc"
