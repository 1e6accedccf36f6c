// What a build costs and whether the service would take it, before anything is sent:
// `estimate` against counts made by hand, `check` and `render` on scripts the service
// would refuse (polly-local sees no request), and polly-local taking exactly what the check
// passes.
#include "app/service/AWSPolly.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/speech/RequestCheck.h"
#include "app/speech/VoiceTable.h"
#include "tests/common/CliProcess.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using ScriptWriter = std::function<void(Script&)>;

QString workedExample()
{
    return QDir(qEnvironmentVariable("VOCALYNE_FIXTURES")).filePath("speech/worked-example.vocalyne");
}

QJsonObject totals(qint64 requests, qint64 characters)
{
    return QJsonObject{{"requests", requests}, {"billedCharacters", characters}};
}

QJsonObject requestEntry(const char* engine, int voiceId, qint64 billed, bool audioBilled = true)
{
    return QJsonObject{{"engine", engine},
                       {"voiceId", voiceId},
                       {"billedCharacters", billed},
                       {"audioBilled", audioBilled},
                       {"cached", false}};
}

} // namespace

Q_DECLARE_METATYPE(ScriptWriter)

class TestBuildCost : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_dir;

    QString save(const ScriptWriter& write, const QString& name)
    {
        Script s(27);
        write(s);
        s.controller.updateEditor();
        const QString path = m_dir.filePath(name + ".vocalyne");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(s.data().getData()) <= 0)
            return QString();
        return path;
    }

    CliRun cli(const QStringList& arguments)
    {
        return runCli(arguments, {QByteArray(), m_polly.clientEnvironment(m_dir.path()), {}});
    }

    QJsonObject estimate(const QString& path)
    {
        const CliRun run = cli({"estimate", path});
        if (run.exitCode != 0)
            QTest::qFail(run.err.constData(), __FILE__, __LINE__);
        QJsonObject result = QJsonDocument::fromJson(run.out).object();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText()));
    }
    void init() { QVERIFY(m_polly.setFaults({})); }

    // Joanna and Brian, both neural: 12 + 0 + 17 ("How are you?", the line break, "Fine") +
    // 0 + 8 (" thanks.") + 9 (the voice change's marker and "Goodbye.") characters. The
    // breath has a recording, which stands in for the service in both passes: no call.
    void estimatesTheWorkedExample()
    {
        const QJsonObject result = estimate(workedExample());
        const QJsonArray expected{
            requestEntry("neural", 27, 12), requestEntry("neural", 27, 0), requestEntry("neural", 27, 17),
            requestEntry("neural", 27, 0, false), requestEntry("neural", 27, 8), requestEntry("neural", 5, 9),
        };
        QCOMPARE(result.value("requests").toArray(), expected);
        QCOMPARE(result.value("audio").toObject(), totals(5, 46));
        QCOMPARE(result.value("speechMarks").toObject(), totals(5, 46));
        QCOMPARE(result.value("byEngine").toObject(), (QJsonObject{{"standard", 0}, {"neural", 92}}));
        const QJsonObject cost = result.value("cost").toObject();
        QCOMPARE(cost.value("currency").toString(), QString("USD"));
        QCOMPARE(cost.value("total").toDouble(), 0.001472); // 92 at $16 a million
        QCOMPARE(result.value("cached").toObject(), totals(0, 0));
    }

    // A recorded breath, a style whose whisper a neural voice drops, entities typed and made
    // by escaping, and a standard voice after a voice change.
    void estimatesEntitiesBreathsAndEngines()
    {
        const QString path = save(
            [](Script& s) {
                auto style = s.addStyle();
                style->setVolume(4);
                style->setWhisper(1);
                // "Fish & chips." escaped to "Fish &amp; chips.": 13 characters.
                s.text("Fish & chips.", style).breath(3, 1).voice(22);
                // The marker, then "Preis: 5 € < 9 €" with the entity typed, and an emoji: 1 + 16 + 2.
                s.text(QStringLiteral("Preis: 5 \u20AC &lt; 9 \u20AC ") + QString::fromUcs4(U"\U0001F600"));
            },
            "entities");
        QVERIFY(!path.isEmpty());
        const QJsonObject result = estimate(path);
        const QJsonArray expected{requestEntry("neural", 27, 13), requestEntry("neural", 27, 0, false),
                                  requestEntry("standard", 22, 19)};
        QCOMPARE(result.value("requests").toArray(), expected);
        QCOMPARE(result.value("audio").toObject(), totals(2, 32));
        QCOMPARE(result.value("speechMarks").toObject(), totals(2, 32));
        QCOMPARE(result.value("byEngine").toObject(), (QJsonObject{{"standard", 38}, {"neural", 26}}));
        QCOMPARE(result.value("cost").toObject().value("total").toDouble(), 0.000568); // 26 at $16, 38 at $4
    }

    void checkFindsWhatTheServiceRefuses_data()
    {
        QTest::addColumn<ScriptWriter>("write");
        QTest::addColumn<QString>("line"); // "LINE:COLUMN: reason" starts so
        QTest::newRow("a run of 4,000 with no cut point")
            << ScriptWriter([](Script& s) { s.text("Intro.\n" + QString("lorem").repeated(800)); })
            << "2:1: 4,000 characters to speak";
        QTest::newRow("unbalanced typed markup")
            << ScriptWriter([](Script& s) { s.text("Hello there.").pause(1).text("Now <prosody rate=\"fast\">faster"); })
            << "1:14: the typed markup <prosody>";
        QTest::newRow("a tag neural voices do not take")
            << ScriptWriter([](Script& s) { s.text("Intro. ").voice(24).text("Say <emphasis>this</emphasis>."); })
            << "1:8: the neural voice Ivy does not take <emphasis>";
        QTest::newRow("a voice the catalogue lacks")
            << ScriptWriter([](Script& s) { s.text("One.\nTwo ").voice(70).text("three."); })
            << "2:5: no voice";
    }
    void checkFindsWhatTheServiceRefuses()
    {
        QFETCH(ScriptWriter, write);
        QFETCH(QString, line);
        const QString path = save(write, QTest::currentDataTag());
        QVERIFY(!path.isEmpty());
        const CliRun check = cli({"check", path});
        QCOMPARE(check.exitCode, 4);
        const QStringList lines = QString::fromUtf8(check.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));

        const QString wav = m_dir.filePath("refused.wav");
        const CliRun render = cli({"render", path, "-o", wav});
        QCOMPARE(render.exitCode, 4);
        QVERIFY2(render.err.contains(line.toUtf8()), render.err.constData());
        QCOMPARE(m_polly.stats().value("requests").toInt(), 0);
        QVERIFY(!QFile::exists(wav));
    }

    void cleanScriptPassesTheCheck()
    {
        const CliRun check = cli({"check", workedExample()});
        QCOMPARE(check.exitCode, 0);
        QCOMPARE(check.out, QByteArray());
    }

    // Each voice with every style attribute and typed markup of every kind, and requests no
    // script can make: polly-local takes a request exactly when the check finds no reason
    // the service would refuse it (typed markup read out as words is the user's problem, not
    // the service's).
    void serviceTakesWhatTheCheckPasses()
    {
        std::vector<RequestData> requests;
        for (const VoiceTableItem& voice : VoiceTable::shared().voiceList()) {
            Script s(voice.voiceId());
            auto all = s.addStyle();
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
            s.text("Styled.", all).breath(1, 1).text("Plain.\n");
            s.text("<emphasis>Stressed.</emphasis>\n<prosody pitch=\"high\">High.</prosody>\n");
            s.text("<amazon:domain name=\"news\">News.</amazon:domain>\n<amazon:auto-breaths>Auto.</amazon:auto-breaths>");
            s.pause(1).text("<amazon:effect name=\"whispered\">Whisper.</amazon:effect>");
            s.pause(1).text("<amazon:domain name=\"conversational\">Chat.</amazon:domain>");
            s.pause(1).text("<prosody amazon:max-duration=\"2s\">Quick.</prosody> <amazon:effect phonation=\"soft\">Soft.");
            s.pause(1).text("&lt;not a tag&gt; <notssml>x</notssml>");
            for (const RequestData& r : s.requests())
                requests.push_back(r);
        }
        auto made = [](int voiceId, int engine, const QString& body) {
            RequestData r;
            r.voiceId = voiceId;
            r.engine = engine;
            r.languageCode = VoiceTable::shared().lookupVoice(voiceId)->languageCode();
            r.text = "<speak><mark name=\"M\"/>" + body + "</speak>";
            return r;
        };
        requests.push_back(made(47, 2, "Mizuki has no neural voice."));
        requests.push_back(made(32, 1, "Kevin has no standard voice."));
        requests.push_back(made(27, 2, QString(3000, 'a')));
        requests.push_back(made(27, 2, QString(3001, 'a')));
        requests.push_back(made(27, 2, QString(2000, 'a') + QString("<break time=\"1ms\"/>").repeated(210)));
        requests.push_back(made(27, 2, "&amp;" + QString(2999, 'a')));

        ClientConfiguration configuration;
        configuration.region = "us-east-1";
        configuration.endpoint = m_polly.endpoint();
        configuration.requestTimeoutMs = 30000; // the machine may be busy
        PollyClient client(std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()),
                           configuration);
        int refused = 0;
        for (const RequestData& r : requests) {
            if (r.breathAudio)
                continue; // the recording stands in: never sent
            QStringList problems = RequestCheck::problems(r);
            problems.removeIf([](const QString& p) { return p.startsWith("the typed markup"); });
            // The service reads the text the same way for audio and for speech marks.
            const SynthesizeSpeechOutcome outcome = client.synthesizeSpeech(PollyThread::makeRequest(r, PollyOutputFormat::Pcm));
            const QString said = outcome.error ? outcome.error->code + ": " + outcome.error->message : "taken";
            QVERIFY2(outcome.isSuccess() == problems.isEmpty(),
                     qPrintable(QString("%1 %4/%5\ncheck: %2\nservice: %3").arg(r.text.left(300), problems.join(" | "), said).arg(r.voiceId).arg(r.engine)));
            refused += problems.isEmpty() ? 0 : 1;
        }
        // Both ways were tried: the standard voices take all of it, the neural ones refuse much.
        QVERIFY(refused > 40);
        QVERIFY(refused < int(requests.size()) - 100);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestBuildCost test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_build_cost.moc"
