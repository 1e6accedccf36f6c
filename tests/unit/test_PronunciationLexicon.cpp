// The script's pronunciation lexicon: its PLS form both ways, splitting for the service's
// size limit, the names it is stored under and the problems shown per entry.
#include "app/speech/lexicon/PronunciationLexicon.h"
#include "tests/common/MissingTool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, so both types used as
// data columns are declared. The macro has to stand at global scope, before the anonymous
// namespace opens.
Q_DECLARE_METATYPE(PronunciationLexicon)
Q_DECLARE_METATYPE(LexiconEntry)

namespace {

PronunciationLexicon lexicon(const QString& alphabet, const QString& language, const QList<LexiconEntry>& entries)
{
    PronunciationLexicon result;
    result.setAlphabet(alphabet);
    result.setLanguage(language);
    result.setEntries(entries);
    return result;
}

LexiconEntry alias(const QString& grapheme, const QString& said)
{
    return LexiconEntry::withAlias(grapheme, said);
}

LexiconEntry phoneme(const QString& grapheme, const QString& said)
{
    return LexiconEntry::withPhoneme(grapheme, said);
}

QString fixture(const QString& name)
{
    // Without VOCALYNE_FIXTURES the path becomes "/lexicons/" plus the name. readFile then most
    // likely yields no bytes, which fromPls refuses as "cut off or empty".
    return qEnvironmentVariable("VOCALYNE_FIXTURES") + QStringLiteral("/lexicons/") + name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads like an empty one, so the failure shows up in the caller's
    // check and not here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A lexicon of `count` aliases of about 90 characters of PLS each.
PronunciationLexicon numbered(int count)
{
    QList<LexiconEntry> entries;
    // The number is padded to four digits in the written form only: 7 gives "Product0007" said as
    // "product number 7 of the catalogue". Written forms are therefore distinct and equally long,
    // and entry sizes differ by a digit at most.
    for (int i = 0; i < count; ++i)
        entries << alias(QStringLiteral("Product%1").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral("product number %1 of the catalogue").arg(i));
    return lexicon(PronunciationLexicon::ipa, QStringLiteral("en-US"), entries);
}

} // namespace

// Each private slot is a test. A slot with a _data twin runs once for each row the twin adds, and
// QFETCH picks up that row's columns by name.
class TestPronunciationLexicon : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<PronunciationLexicon>("lexicon");
        QTest::addColumn<QString>("language");
        QTest::newRow("alias and phoneme") << lexicon("ipa", "en-GB", {alias("W3C", "World Wide Web Consortium"),
                                                                         phoneme("tomato", "təˈmɑːtəʊ")})
                                           << "en-GB";
        // The characters XML gives a meaning to, in both the written form and the alias. "]]>" has
        // a row entry of its own because XML forbids that sequence in plain text, so its ">" has
        // to be escaped.
        QTest::newRow("markup characters") << lexicon("ipa", "en-US", {alias("R&D <x> \"q\" 'a'", "research & development"),
                                                                        alias("a]]>b", "c")})
                                            << "en-US";
        QTest::newRow("x-sampa") << lexicon("x-sampa", "de-DE", {phoneme("Bach", "bax"), phoneme("Gr\u00FC\u00DFe", "\"gRy:s@")})
                                 << "de-DE";
        QTest::newRow("voice's language") << lexicon("ipa", "", {alias("Vocalyne", "vocal line")}) << "";
        // U+1F600 takes two UTF-16 units in a QString but is one character in the file. Entries
        // with empty parts are kept too: reading and writing don't drop what problems() would
        // report.
        QTest::newRow("beyond the BMP and empty parts")
            << lexicon("ipa", "ja-JP", {alias(QString::fromUcs4(U"\U0001F600 smile"), "smile"), alias("", ""),
                                        phoneme("empty", "")})
            << "ja-JP";
        QTest::newRow("no entries") << lexicon("ipa", "en-US", {}) << "en-US";
    }
    void roundTrip()
    {
        // The fetched variable hides the lexicon() helper inside this slot, so the helper can't be
        // called here.
        QFETCH(PronunciationLexicon, lexicon);
        QFETCH(QString, language);
        QString error;
        const auto read = PronunciationLexicon::fromPls(lexicon.toPls(language), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->language(), language);
        QVERIFY(*read == lexicon);
        // The kind is compared separately, so a phoneme that came back as an alias with the same
        // text is caught whatever operator== looks at.
        for (int i = 0; i < lexicon.entries().size(); ++i)
            QCOMPARE(read->entries().at(i).isPhoneme(), lexicon.entries().at(i).isPhoneme());
    }

    // A file written elsewhere, after the W3C specification's own examples.
    void readsTheSpecificationsExamples()
    {
        QString error;
        const auto read = PronunciationLexicon::fromPls(readFile(fixture("w3c-examples.pls")), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->alphabet(), QStringLiteral("ipa"));
        QCOMPARE(read->language(), QStringLiteral("en-US"));
        // The entries are compared by index, so the order of the file counts as well as the
        // content. The two spellings "judgment" and "judgement" are two entries with the same
        // phoneme.
        const QList<LexiconEntry> expected{
            phoneme("tomato", "təmei̥ɾou̥"), phoneme("judgment", "ˈdʒʌdʒ.mənt"), phoneme("judgement", "ˈdʒʌdʒ.mənt"),
            alias("W3C", "World Wide Web Consortium"), phoneme("Newton", "ˈnuːtn̩"), phoneme("lead", "led"),
            alias("Fish & Chips", "fish and chips")};
        // QCOMPARE leaves the slot when it fails, so the loop below never asks for an entry beyond
        // the end of a shorter list.
        QCOMPARE(read->entries().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(read->entries().at(i) == expected.at(i), qPrintable(read->entries().at(i).grapheme));
        // problems() has to accept real transcriptions, including combining marks such as the one
        // under the "n" of "Newton".
        for (const LexiconEntry& entry : read->entries())
            QVERIFY2(read->problems(entry).isEmpty(), qPrintable(read->problems(entry).join(' ')));
    }

    void refusesWhatIsNotALexicon_data()
    {
        QTest::addColumn<QByteArray>("pls");
        QTest::addColumn<QString>("message");
        // Only the start tag, so each row adds its own body and end. It is a QByteArray because
        // two plain string literals can't be joined with +.
        const QByteArray open = "<lexicon version=\"1.0\" xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" "
                                "alphabet=\"ipa\" xml:lang=\"en-US\">";
        QTest::newRow("empty") << QByteArray() << "cut off or empty";
        QTest::newRow("plain text") << QByteArray("W3C = World Wide Web Consortium") << "not well-formed";
        QTest::newRow("other root") << QByteArray("<speak>Hi</speak>") << "not a pronunciation lexicon";
        // The root has the right name but no namespace, and gets the same message as a foreign
        // root: the element counts as a lexicon only with both.
        QTest::newRow("no namespace")
            << QByteArray("<lexicon version=\"1.0\" alphabet=\"ipa\" xml:lang=\"en\"/>") << "not a pronunciation lexicon";
        QTest::newRow("no alphabet")
            << QByteArray("<lexicon version=\"1.0\" xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\"/>")
            << "names no phonetic alphabet";
        QTest::newRow("alphabet the service lacks")
            << QByteArray("<lexicon version=\"1.0\" xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" "
                          "alphabet=\"x-jeita\"/>")
            << "not one the service takes";
        QTest::newRow("other version")
            << QByteArray("<lexicon version=\"2.0\" xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" "
                          "alphabet=\"ipa\"/>")
            << "only version 1.0";
        QTest::newRow("lexeme without grapheme") << open + "<lexeme><alias>x</alias></lexeme></lexicon>"
                                                 << "has no written form";
        QTest::newRow("lexeme without pronunciation") << open + "<lexeme><grapheme>x</grapheme></lexeme></lexicon>"
                                                      << "has no alias or phoneme";
        // The phoneme's own alphabet attribute disagrees with the root's "ipa". A lexicon holds
        // one alphabet for its entries, so the phoneme can't be taken as it is.
        QTest::newRow("phoneme in another alphabet")
            << open + "<lexeme><grapheme>x</grapheme><phoneme alphabet=\"x-sampa\">x</phoneme></lexeme></lexicon>"
            << "keeps one alphabet";
        QTest::newRow("unknown element") << open + "<entry/></lexicon>" << "does not have";
        QTest::newRow("cut off") << open + "<lexeme><grapheme>x</grap" << "cut off";
        QTest::newRow("two roots") << open + "</lexicon><lexicon/>" << "not well-formed";
        // Entity expansion is where XML readers spend unbounded work: refused outright.
        QTest::newRow("entity expansion")
            << QByteArray("<!DOCTYPE lexicon [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>")
                   + open + "<lexeme><grapheme>&b;</grapheme><alias>x</alias></lexeme></lexicon>"
            << "document type declaration";
        // The spaces alone reach maxPlsSize and the tags push the input past it. White space is
        // harmless in that place, so the size is the one reason to refuse this row.
        QTest::newRow("too large") << open + QByteArray(PronunciationLexicon::maxPlsSize, ' ') + "</lexicon>"
                                   << "too large";
    }
    void refusesWhatIsNotALexicon()
    {
        QFETCH(QByteArray, pls);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!PronunciationLexicon::fromPls(pls, &error));
        // Each message is only a piece of the error text, so the wording around it may change
        // without breaking the rows.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Python's own XML reader finds the PLS 1.0 structure and the same entries.
    void independentReaderAgrees()
    {
        VOCALYNE_FIND_TOOL(python, "python3", "python3");
        // One entry for each thing that can go wrong on the way out: markup characters, IPA
        // letters, and a character outside the BMP.
        const PronunciationLexicon written =
            lexicon("ipa", "en-US", {alias("R&D <lab>", "research \"and\" development"), phoneme("tomato", "təˈmɑːtəʊ"),
                                     alias(QString::fromUcs4(U"caf\u00E9 \U0001F600"), "coffee shop")});
        QTemporaryDir dir;
        const QString path = dir.filePath("out.pls");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(written.toPls("en-US"));
        // QFile buffers what is written. Closing it puts the bytes on disk before the other
        // process opens the path.
        out.close();

        QProcess checker;
        checker.start(python, {fixture("check_pls.py"), path});
        QVERIFY(checker.waitForFinished(60000));
        QVERIFY2(checker.exitCode() == 0, checker.readAllStandardError().constData());
        // The script prints one JSON object per line, first the head and then one per entry, so
        // three entries make four lines. trimmed() removes the final line end, which would
        // otherwise give an empty fifth item.
        const QList<QByteArray> lines = checker.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 1 + written.entries().size());
        const QJsonObject head = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(head.value("alphabet").toString(), QStringLiteral("ipa"));
        QCOMPARE(head.value("lang").toString(), QStringLiteral("en-US"));
        for (int i = 0; i < written.entries().size(); ++i) {
            const QJsonObject lexeme = QJsonDocument::fromJson(lines.at(i + 1)).object();
            const LexiconEntry& entry = written.entries().at(i);
            QCOMPARE(lexeme.value("grapheme").toString(), entry.grapheme);
            // The key carries the kind. A phoneme written as an alias has no "phoneme" key, so the
            // value reads as an empty string and the comparison fails.
            QCOMPARE(lexeme.value(entry.isPhoneme() ? "phoneme" : "alias").toString(), entry.pronunciation());
        }
    }

    void splitsInOrderWithinTheLimit()
    {
        const PronunciationLexicon whole = numbered(88);
        // The count of three parts below depends on the whole staying within these bounds. A
        // change in the PLS layout that moves it outside them fails here first, where the reason
        // is plain.
        QVERIFY(PronunciationLexicon::characterCount(whole.toPls("en-US")) > 8500);
        QVERIFY(PronunciationLexicon::characterCount(whole.toPls("en-US")) < 9500);
        QString error;
        const auto parts = whole.split("en-US", PronunciationLexicon::maxServiceCharacters, &error);
        QVERIFY2(parts, qPrintable(error));
        QCOMPARE(parts->size(), 3);
        QList<LexiconEntry> joined;
        for (const QByteArray& part : *parts) {
            QVERIFY(PronunciationLexicon::characterCount(part) <= PronunciationLexicon::maxServiceCharacters);
            // Each part has to be a complete lexicon with its own head and language, since it is
            // read back without the others.
            const auto read = PronunciationLexicon::fromPls(part);
            QVERIFY(read);
            QCOMPARE(read->language(), QStringLiteral("en-US"));
            joined += read->entries();
        }
        // Equality with the whole list shows that no entry was lost, repeated or moved across the
        // cuts.
        QVERIFY(joined == whole.entries());
        // The parts' lengths add up as split counts them.
        int total = 0;
        // Each part has its own head, so the empty lexicon's length is taken off per part and
        // added back once: three parts of head plus entries become one head plus the entries of
        // all three. This needs the default lexicon's head to be as long as the "ipa" one.
        for (const QByteArray& part : *parts)
            total += PronunciationLexicon::characterCount(part) - PronunciationLexicon::characterCount(PronunciationLexicon().toPls("en-US"));
        QCOMPARE(total + PronunciationLexicon::characterCount(PronunciationLexicon().toPls("en-US")),
                 PronunciationLexicon::characterCount(whole.toPls("en-US")));
        // Full parts: the next entry would not have fitted into the first.
        QVERIFY(PronunciationLexicon::characterCount(parts->first()) > PronunciationLexicon::maxServiceCharacters - 150);
    }

    void splitEdges()
    {
        // No entries is a success with no parts. It is neither an error nor one part holding an
        // empty lexicon.
        const auto none = PronunciationLexicon().split("en-US");
        QVERIFY(none && none->isEmpty());

        const PronunciationLexicon small = numbered(3);
        const auto one = small.split("en-US");
        QVERIFY(one && one->size() == 1);
        // The single part is byte for byte what toPls writes, so serviceName gives the same name
        // for either.
        QCOMPARE(one->first(), small.toPls("en-US"));

        PronunciationLexicon tooLong = numbered(2);
        // The alias alone takes up the 300 characters allowed below, leaving no room for the
        // markup around it. An entry is never cut in two, so the split fails and the error names
        // the entry by its written form.
        tooLong.setEntries(tooLong.entries() + QList<LexiconEntry>{alias("Huge", QString(300, QLatin1Char('x')))});
        QString error;
        QVERIFY(!tooLong.split("en-US", 300, &error));
        QVERIFY2(error.contains(QStringLiteral("\u201CHuge\u201D")), qPrintable(error));
    }

    void serviceNames()
    {
        const QByteArray a = numbered(2).toPls("en-US");
        const QByteArray b = numbered(3).toPls("en-US");
        const QString name = PronunciationLexicon::serviceName(a);
        QCOMPARE(PronunciationLexicon::serviceName(a), name);
        QCOMPARE(PronunciationLexicon::serviceName(QByteArray(a)), name);
        QVERIFY(PronunciationLexicon::serviceName(b) != name);
        // The entries are the same and only the language differs, which is enough to change the
        // bytes and so the name.
        QVERIFY(PronunciationLexicon::serviceName(numbered(2).toPls("en-GB")) != name);
        static const QRegularExpression valid(QStringLiteral("^[0-9A-Za-z]{1,20}$"));
        QVERIFY(valid.match(name).hasMatch());
        QVERIFY(PronunciationLexicon::isOwnName(name));
        // Near misses of a real name. left(19) can be refused only because the name is a full 20
        // characters: a shorter one would come back unchanged and be accepted. The last item
        // replaces the first three characters and keeps the rest.
        for (const QString& other : {QStringLiteral("MyLexicon"), QStringLiteral("vcl"), name.left(19), name + "0",
                                     name.toUpper(), QStringLiteral("abc") + name.mid(3)})
            QVERIFY2(!PronunciationLexicon::isOwnName(other), qPrintable(other));
    }

    void problems_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<LexiconEntry>("entry");
        QTest::addColumn<QStringList>("expected"); // pieces of the messages, in order
        QTest::newRow("clean alias") << "ipa" << alias("W3C", "World Wide Web Consortium") << QStringList();
        QTest::newRow("clean IPA with stress, length and ties")
            << "ipa" << phoneme("church", "ˈt͡ʃɜːtʃ") << QStringList();
        QTest::newRow("clean X-SAMPA") << "x-sampa" << phoneme("church", "\"tS3:tS") << QStringList();
        // A written form of spaces alone counts as empty.
        QTest::newRow("empty written form") << "ipa" << alias("  ", "x") << QStringList{"written form is empty"};
        QTest::newRow("empty alias") << "ipa" << alias("x", "") << QStringList{"alias is empty"};
        // The quote that marks stress in the X-SAMPA row above is refused here, because IPA has
        // its own stress mark, ˈ. The message gives the code point, since the two look alike.
        QTest::newRow("ASCII quote in IPA") << "ipa" << phoneme("x", "\"tS") << QStringList{"\u201C\"\u201D (U+0022)"};
        QTest::newRow("IPA in X-SAMPA") << "x-sampa" << phoneme("x", "tʃ") << QStringList{"X-SAMPA alphabet has no \u201C\u0283\u201D (U+0283)"};
        QTest::newRow("long alias") << "ipa" << alias("x", QString(101, QLatin1Char('a')))
                                    << QStringList{"alias is 101 characters long; the service takes at most 100"};
        // One entry can have several problems, reported in this order: written form, length,
        // alphabet. The repeated "A" is reported once, not 120 times.
        QTest::newRow("long foreign phoneme")
            << "ipa" << phoneme("", QString(120, QLatin1Char('A')))
            << QStringList{"written form is empty", "phoneme is 120 characters long", "IPA alphabet has no \u201CA\u201D"};
        QTest::newRow("100 is still fine") << "ipa" << alias("x", QString(100, QLatin1Char('a'))) << QStringList();
    }
    void problems()
    {
        QFETCH(QString, alphabet);
        QFETCH(LexiconEntry, entry);
        QFETCH(QStringList, expected);
        // The lexicon is empty because problems() doesn't need the entry to belong to it; the
        // alphabet is what the rows vary.
        const QStringList found = lexicon(alphabet, "en-US", {}).problems(entry);
        // Comparing the counts first makes an unexpected extra message fail too, and keeps
        // found.at(i) within range.
        QCOMPARE(found.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(found.at(i).contains(expected.at(i)), qPrintable(found.at(i)));
    }
};

QTEST_GUILESS_MAIN(TestPronunciationLexicon)
#include "test_PronunciationLexicon.moc"
