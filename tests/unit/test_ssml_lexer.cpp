// The one reader of typed markup: which "<" and "&" start markup as XML reads it, and
// which stay text, for the markup a build sends and for `check` alike.
#include "app/speech/ssml/SsmlLexer.h"

#include <QtTest>

namespace {

// Each token as KIND(text), tags with [attribute=raw value ...]:
// T text, R reference, S start, E end, M empty, C comment, O declaration.
QString describe(const QString& input)
{
    QStringList out;
    // The lexer is asked for tokens until next() returns false. A token finds its text in the
    // input, so text() must be given the same string the lexer reads.
    SsmlLexer lexer(input);
    SsmlToken token;
    while (lexer.next(token)) {
        // The kind is an index into these seven letters, so their order must follow the values of
        // the kinds: 0 prints T and 6 prints O.
        QString item = QString(QLatin1String("TRSEMCO")[token.kind]) + '(' + token.text(input).toString() + ')';
        QStringList attributes;
        for (const auto& [name, value] : token.attributes)
            attributes << name.toString() + '=' + value.toString();
        if (!attributes.isEmpty())
            item += '[' + attributes.join(' ') + ']';
        out << item;
    }
    return out.join(' ');
}

} // namespace

class TestSsmlLexer : public QObject {
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("plain") << "Hello there." << "T(Hello there.)";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("named references") << "&amp;&lt;&gt;&quot;&apos;" << "R(&amp;) R(&lt;) R(&gt;) R(&quot;) R(&apos;)";
        QTest::newRow("character references") << "&#233;&#xE9;&#x1F600;" << "R(&#233;) R(&#xE9;) R(&#x1F600;)";
        // XML writes a hexadecimal reference with a lower-case x only.
        QTest::newRow("upper-case X is text") << "&#X41;" << "T(&#X41;)";
        // Zero, a surrogate and a number past 0x10FFFF are no characters to XML, so each whole
        // reference stays one text token.
        QTest::newRow("no such character") << "&#0;&#xD800;&#x110000;" << "T(&#0;) T(&#xD800;) T(&#x110000;)";
        QTest::newRow("entity XML does not declare") << "&nbsp;" << "T(&nbsp;)";
        // A text token stops before the next "&" even when that one proves to be text too, and
        // neighbours are not joined: "&D; x " and "& y" come out apart.
        QTest::newRow("ampersand in prose") << "R&D; x & y" << "T(R) T(&D; x ) T(& y)";
        QTest::newRow("start and end") << "<prosody rate='fast'>x</prosody >"
                                       << "S(<prosody rate='fast'>)[rate=fast] T(x) E(</prosody >)";
        QTest::newRow("empty tag") << "<break time=\"1s\"/>" << "M(<break time=\"1s\"/>)[time=1s]";
        QTest::newRow("prefixed names") << "<amazon:effect xml:lang = \"en\">"
                                        << "S(<amazon:effect xml:lang = \"en\">)[xml:lang=en]";
        // The value is handed over undecoded; turning the reference into "&" is a separate step,
        // through decoded().
        QTest::newRow("raw value keeps its references") << "<sub alias=\"R&amp;D\">"
                                                        << "S(<sub alias=\"R&amp;D\">)[alias=R&amp;D]";
        QTest::newRow("two colons") << "<a:b:c>" << "T(<a:b:c>)";
        QTest::newRow("attribute twice") << "<p a=\"1\" a=\"2\">" << "T(<p a=\"1\" a=\"2\">)";
        QTest::newRow("attributes not apart") << "<p a=\"1\"b=\"2\">" << "T(<p a=\"1\"b=\"2\">)";
        QTest::newRow("unquoted value") << "<p a=1>" << "T(<p a=1>)";
        // XML bars "<" from attribute values, so the tag fails at its first "<"; the second is
        // then tried afresh and fails as well, which leaves two text tokens.
        QTest::newRow("less-than in a value") << "<p a=\"<\">" << "T(<p a=\") T(<\">)";
        QTest::newRow("space before the name") << "</ p>< p>" << "T(</ p>) T(< p>)";
        QTest::newRow("unterminated") << "<prosody rate=\"fast\"" << "T(<prosody rate=\"fast\")";
        QTest::newRow("comparison") << "x < 3 > 2" << "T(x ) T(< 3 > 2)";
        QTest::newRow("comment") << "a<!-- not > spoken -->b" << "T(a) C(<!-- not > spoken -->) T(b)";
        // XML allows no "--" inside a comment, so the whole run is text although it ends in "-->".
        QTest::newRow("double hyphen in a comment") << "<!-- a -- b -->" << "T(<!-- a -- b -->)";
        QTest::newRow("declarations") << "<?xml version=\"1.0\"?><!DOCTYPE speak>"
                                      << "O(<?xml version=\"1.0\"?>) O(<!DOCTYPE speak>)";
    }
    void tokens()
    {
        QFETCH(QString, input);
        QFETCH(QString, tokens);
        QCOMPARE(describe(input), tokens);
    }

    void decodesReferences()
    {
        // Hexadecimal 41 is 65, the letter A, and decimal 66 is B. The forms the lexer leaves as
        // text are copied through as typed.
        QCOMPARE(SsmlLexer::decoded(u"R&amp;D &#x41;&#66;&lt; &#X43; &nbsp;"), QStringLiteral("R&D AB< &#X43; &nbsp;"));
        // U+1F600 takes two UTF-16 units in a QString, so a decoder that stored a single unit
        // would fail here.
        QCOMPARE(SsmlLexer::decoded(u"&#x1F600;"), QString::fromUcs4(U"\U0001F600"));
    }
};

QTEST_APPLESS_MAIN(TestSsmlLexer)
#include "test_ssml_lexer.moc"
