// What a build would bill and what the service would refuse, found before anything is sent:
// billed characters, the per-engine rules for generated and typed markup, the limits, and
// where in the script each request starts.
#include "app/speech/RequestCheck.h"
#include "app/speech/VoiceTable.h"
#include "tests/unit/SpeechScript.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

const QString kStart = QStringLiteral("<speak><mark name=\"2F1C6A9E-0000-4000-8000-000000000000\"/>");

RequestData request(int voiceId, int engine, const QString& body)
{
    RequestData r;
    r.voiceId = voiceId;
    r.engine = engine;
    r.text = kStart + body + QStringLiteral("</speak>");
    return r;
}

} // namespace

Q_DECLARE_METATYPE(RequestData)

class TestRequestCheck : public QObject {
    Q_OBJECT

private slots:
    void billedCharacters_data()
    {
        QTest::addColumn<QString>("ssml");
        QTest::addColumn<int>("billed");
        QTest::newRow("tags left out") << "<speak><mark name=\"M\"/><prosody rate=\"fast\">Hi you</prosody></speak>" << 6;
        QTest::newRow("entities count once") << "<speak>Fish &amp; chips &lt;3 &#233;t&#xE9;</speak>" << 19;
        QTest::newRow("line break and marker") << "<speak>a\r\xEF\xBF\xBC" "b</speak>" << 4;
        QTest::newRow("character beyond the BMP") << QString("<speak>") + QString::fromUcs4(U"\U0001F600") + "!</speak>" << 2;
        QTest::newRow("comment left out") << "<speak>a<!-- not > spoken -->b</speak>" << 2;
        QTest::newRow("ampersand that starts no reference") << "<speak>R&D;x & y</speak>" << 9;
        QTest::newRow("only markers") << "<speak><mark name=\"pause\"/><break time=\"2s\"/></speak>" << 0;
    }
    void billedCharacters()
    {
        QFETCH(QString, ssml);
        QFETCH(int, billed);
        QCOMPARE(RequestCheck::billedCharacters(ssml), qsizetype(billed));
    }

    void problems_data()
    {
        QTest::addColumn<RequestData>("request");
        QTest::addColumn<QString>("problem"); // empty: none
        const QString run = QString(4000, QLatin1Char('a'));
        QTest::newRow("clean neural") << request(27, 2, "<prosody volume=\"loud\">Hi.</prosody>") << "";
        QTest::newRow("clean standard with every effect")
            << request(47, 1,
                       "<amazon:effect name=\"whispered\"><amazon:effect phonation=\"soft\"><emphasis level=\"strong\">"
                       "<prosody pitch=\"high\" amazon:max-duration=\"2.00s\">x</prosody></emphasis></amazon:effect>"
                       "</amazon:effect>")
            << "";
        QTest::newRow("breath for a neural voice") << request(27, 2, "<amazon:breath duration=\"long\" volume=\"loud\"/>")
                                                   << "";
        QTest::newRow("news for a newscaster") << request(43, 2, "<amazon:domain name=\"news\">x</amazon:domain>") << "";
        QTest::newRow("neural form missing") << request(47, 2, "x") << "Mizuki has no neural voice";
        QTest::newRow("standard form missing") << request(32, 1, "x") << "Kevin has no standard voice";
        QTest::newRow("no such voice") << request(0, 0, "x") << "no voice of the catalogue speaks this part";
        QTest::newRow("too much to speak") << request(27, 2, run) << "4,000 characters to speak";
        QTest::newRow("2,999 billed is fine") << request(27, 2, QString(2999, 'a')) << "";
        QTest::newRow("3,001 billed") << request(27, 2, QString(3001, 'a')) << "3,001 characters to speak";
        QTest::newRow("too much markup")
            << request(27, 2, QStringLiteral("<break time=\"1ms\"/>").repeated(320)) << "6,";
        QTest::newRow("not well-formed") << request(27, 2, "<prosody rate=\"fast\">x") << "not well-formed";
        QTest::newRow("emphasis for neural") << request(27, 2, "<emphasis>x</emphasis>")
                                             << "the neural voice Joanna does not take <emphasis>";
        QTest::newRow("pitch for neural") << request(24, 2, "<prosody pitch=\"low\">x</prosody>") << "<prosody pitch>";
        QTest::newRow("whisper for neural") << request(24, 2, "<amazon:effect name=\"whispered\">x</amazon:effect>")
                                            << "whispered";
        QTest::newRow("vocal tract for neural")
            << request(24, 2, "<amazon:effect vocal-tract-length=\"+10%\">x</amazon:effect>") << "vocal-tract-length";
        QTest::newRow("auto-breaths for neural") << request(24, 2, "<amazon:auto-breaths>x</amazon:auto-breaths>")
                                                 << "<amazon:auto-breaths>";
        QTest::newRow("news without the style") << request(28, 2, "<amazon:domain name=\"news\">x</amazon:domain>")
                                                << "Joey does not speak in the \"news\" style";
        QTest::newRow("domain for standard") << request(47, 1, "<amazon:domain name=\"news\">x</amazon:domain>")
                                             << "standard engine";
        QTest::newRow("unknown element") << request(27, 2, "<audio src=\"x\"/>") << "does not know the element <audio>";
        RequestData declared = request(27, 2, "x");
        declared.text.prepend("<!DOCTYPE speak>");
        QTest::newRow("document type") << declared << "entities";
        QTest::newRow("typed markup read out")
            << request(27, 2, "Hi &lt;prosody rate=\"fast\"&gt;there") << "typed markup <prosody>";
        QTest::newRow("prose that looks like a tag") << request(27, 2, "x &lt; 3 and &lt;b&gt; &lt;/sub&gt;") << "typed markup </sub>";
        QTest::newRow("prose comparison") << request(27, 2, "x &lt; 3 and &lt;b&gt;") << "";
    }
    void problems()
    {
        QFETCH(RequestData, request);
        QFETCH(QString, problem);
        const QStringList found = RequestCheck::problems(request);
        if (problem.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(" | ")));
            return;
        }
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().contains(problem), qPrintable(found.first()));
    }

    // The style nesting gives each voice only what its engine takes, so no voice's build of a
    // script that uses every attribute meets a refusal of the engine rules.
    void generatedMarkupPassesForEveryVoice()
    {
        for (const VoiceTableItem& voice : VoiceTable::shared().voiceList()) {
            Script s(voice.voiceId());
            auto all = s.addStyle();
            all->setLanguage(10);
            all->setVolume(4);
            all->setRate(2);
            all->setCompression(1);
            all->setEmphasis(1);
            all->setPitch(5);
            all->setDuration("3");
            all->setTimbre(-10);
            all->setSpeakSoftly(1);
            all->setWhisper(1);
            all->setVoiceStyle(1);
            s.data().documentStyle()->setWhisper(1);
            s.data().documentStyle()->setVoiceStyle(1);
            s.text("Styled words.", all).pause(3).text("Plain <break time=\"1s\"/> words.").breath(1, 4);
            s.voice(voice.voiceId(), all->ID()).text("Again.");
            const std::vector<RequestData> requests = s.requests();
            // Text, pause, text, breath, the document style's empty elements between the breath
            // and the voice change (only where they wrap something), and the voice change.
            QVERIFY(requests.size() >= 5);
            for (const RequestData& r : requests)
                QVERIFY2(RequestCheck::problems(r).isEmpty(),
                         qPrintable(voice.name() + ": " + RequestCheck::problems(r).join(" | ") + "\n" + r.text));
        }
    }

    // Each request knows where its first character is in the script: segments start at their
    // fragment or marker, and a text cut at a line break or period starts right after the cut,
    // also where escaping lengthened the text before it.
    void requestsKnowWhereTheyStart()
    {
        Script s(27);
        writeWorkedExample(s);
        std::vector<int> starts;
        for (const RequestData& r : s.requests())
            starts.push_back(r.textStart);
        // Hello there.(0) pause(12) How are you?(13) \nFine(25) breath(30) thanks.(31) voice(39) Goodbye.
        QCOMPARE(starts, (std::vector<int>{0, 12, 13, 30, 31, 39}));

        Script cut(27);
        const QString line = QString(59, QLatin1Char('w')) + QLatin1Char('\n'); // 60 characters
        QString text = QStringLiteral("R&D <x> & more\n"); // escaping makes this line longer
        for (int i = 0; i < 60; ++i)
            text += line;
        cut.text("Intro.").pause(1).text(text);
        const std::vector<RequestData> requests = cut.requests();
        QVERIFY(requests.size() >= 3);
        const int body = 7; // after "Intro." and the pause marker
        QCOMPARE(requests[1].textStart, 6);
        QCOMPARE(requests[2].textStart, body);
        for (size_t i = 3; i < requests.size(); ++i) {
            const int start = requests[i].textStart;
            QVERIFY(start > requests[i - 1].textStart);
            // Right after a line break of the script, and the request's first text is that line.
            QCOMPARE(cut.storage().string().at(start - 1), QLatin1Char('\n'));
            const QString first = requests[i].text.mid(kStart.size(), 5);
            QCOMPARE(first, cut.storage().string().mid(start, 5));
        }
    }

    // What a document file may hold but the service refuses is found before anything is paid:
    // a custom pause outside 0 to 10 seconds, and a voice the catalogue does not have, named
    // by the code the file holds.
    void refusalsFromTheFile_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<float>("customPause");
        QTest::addColumn<QString>("problem"); // empty: none
        QTest::newRow("pause below zero") << 27 << -5.0f << "a pause of -5.00s is outside the 0 to 10 seconds";
        QTest::newRow("pause over ten seconds") << 27 << 10.5f << "a pause of 10.50s is outside";
        QTest::newRow("pause of no length") << 27 << 0.0f << "";
        QTest::newRow("pause of ten seconds") << 27 << 10.0f << "";
        QTest::newRow("unknown voice") << 9999 << 1.0f << "(voice code 9999)";
    }
    void refusalsFromTheFile()
    {
        QFETCH(int, voice);
        QFETCH(float, customPause);
        QFETCH(QString, problem);
        Script s(voice);
        s.text("Wait.");
        auto pause = s.marker(AttachmentTypePause);
        pause->setPauseValue(0);
        pause->setCustomPauseValue(customPause);
        s.text("Go.");
        QStringList found;
        for (const RequestProblem& p : RequestCheck::check(s.requests()))
            found << p.reason;
        found.removeDuplicates();
        if (problem.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(" | ")));
            return;
        }
        QVERIFY2(found.size() == 1 && found.first().contains(problem), qPrintable(found.join(" | ")));
    }

    // Typed markup nested deeper than the service reads is a problem of the check, never a
    // blow-up: the texts stay within a small multiple of the script, however they are cut.
    void deepTypedNestingIsReported()
    {
        const int depth = 2000;
        Script s;
        s.text(QStringLiteral("<s>a. ").repeated(depth) + QStringLiteral("</s>").repeated(depth));
        const std::vector<RequestData> requests = s.requests();
        qsizetype sent = 0;
        for (const RequestData& r : requests)
            sent += r.text.size();
        const qsizetype script = s.storage().length();
        QVERIFY2(sent < 4 * script + 100 * qsizetype(requests.size()),
                 qPrintable(QStringLiteral("%1 characters sent for a script of %2").arg(sent).arg(script)));
        QVERIFY2(qsizetype(requests.size()) < script / 1000, qPrintable(QString::number(requests.size())));
        QStringList found;
        for (const RequestProblem& p : RequestCheck::check(requests))
            found << p.reason;
        QVERIFY2(found.join('\n').contains("nested inside more than 32 others"), qPrintable(found.join('\n')));
    }

    void locatesLinesAndColumns()
    {
        const QString text = QStringLiteral("ab") + QChar(0xFFFC) + QStringLiteral("c\n") + QString::fromUcs4(U"\U0001F600")
            + QStringLiteral("x\n\nz");
        TextLocator locator(text);
        QCOMPARE(locator.locate(0), std::make_pair(1, 1));
        QCOMPARE(locator.locate(3), std::make_pair(1, 4)); // after the marker, one character
        QCOMPARE(locator.locate(5), std::make_pair(2, 1));
        QCOMPARE(locator.locate(7), std::make_pair(2, 2)); // the emoji is one character
        QCOMPARE(locator.locate(10), std::make_pair(4, 1));
        QCOMPARE(locator.locate(2), std::make_pair(1, 3)); // asking backwards starts over
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestRequestCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_request_check.moc"
