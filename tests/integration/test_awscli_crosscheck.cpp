// The AWS command-line client and ours, sent the same request through polly-local,
// must get the same bytes back and must have sent the same request.
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "tests/common/MissingTool.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Sends each data row's request through one polly-local process twice, first with the project's
// client inside this process, then with the aws executable as a child process. For each row it
// compares the bytes that came back and the request polly-local reports having received. Both
// runners depend on initTestCase, which finds the tool and starts the service whose endpoint and
// keys they use. Either runner turns a failure into an empty array plus a warning, and the test
// body rejects that.
class TestAwscliCrosscheck : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QString m_aws;

    // Runs `aws polly synthesize-speech` against polly-local with nothing of the user's
    // own AWS setup in reach; the output file's bytes, or a null array.
    QByteArray runAws(const QStringList& arguments)
    {
        // Holds the output file as well as the fake home, and is deleted on return, so the bytes
        // must be read before then.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // keys() returns a separate list, so removing entries here doesn't disturb the loop. A
        // leftover AWS_PROFILE or AWS_SESSION_TOKEN would otherwise change how the tool signs.
        for (const QString& name : env.keys())
            if (name.startsWith("AWS_"))
                env.remove(name);
        env.insert("HOME", home.path());
        env.insert("AWS_CONFIG_FILE", home.filePath("config"));
        env.insert("AWS_SHARED_CREDENTIALS_FILE", home.filePath("credentials"));
        env.insert("AWS_ACCESS_KEY_ID", QString::fromLatin1(m_polly.accessKeyId()));
        env.insert("AWS_SECRET_ACCESS_KEY", QString::fromLatin1(m_polly.secretAccessKey()));
        env.insert("AWS_REGION", "us-east-1");
        env.insert("AWS_DEFAULT_REGION", "us-east-1"); // the only one awscli 1 reads
        env.insert("AWS_EC2_METADATA_DISABLED", "true");
        env.insert("AWS_PAGER", "");

        const QString out = home.filePath("out.bin");
        QProcess aws;
        aws.setProcessEnvironment(env);
        // The output file is a positional argument, so it goes after the options. No shell is
        // involved: quotes, backslashes and spaces in the text need no extra quoting.
        aws.start(m_aws, QStringList{"polly", "synthesize-speech", "--endpoint-url", m_polly.endpoint().toString()}
                             + arguments + QStringList{out});
        // waitForFinished also returns false if the program could not be started, so this one test
        // covers a failed start, a run over two minutes, a crash and an error exit.
        if (!aws.waitForFinished(120000) || aws.exitStatus() != QProcess::NormalExit || aws.exitCode() != 0) {
            qWarning("aws failed: %s", aws.readAllStandardError().constData());
            return QByteArray();
        }
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray runOurs(const SynthesizeSpeechRequest& request)
    {
        ClientConfiguration config;
        config.region = QStringLiteral("us-east-1");
        config.endpoint = m_polly.endpoint();
        PollyClient client(std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()),
                           config);
        const SynthesizeSpeechOutcome outcome = client.synthesizeSpeech(request);
        if (!outcome.isSuccess())
            qWarning("our client failed: %s", qPrintable(outcome.error->code + ": " + outcome.error->message));
        return outcome.isSuccess() ? outcome.result->audioStream : QByteArray();
    }

    // A missing entry becomes an empty object, not an error.
    QJsonObject lastRequest() { return m_polly.stats().value("lastRequest").toObject(); }

private slots:
    void initTestCase()
    {
        m_aws = QStandardPaths::findExecutable("aws");
        if (m_aws.isEmpty())
            VOCALYNE_MISSING_TOOL(QStringLiteral("the AWS command-line client (Debian package awscli) is not installed"));
        QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText()));
    }

    void sameBytes_data()
    {
        // QFETCH must name the same types as these columns; textType is an int because the request
        // field takes one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("textType");
        QTest::addColumn<PollyOutputFormat>("outputFormat");
        QTest::addColumn<QString>("sampleRate");
        QTest::newRow("plain text, pcm 16 kHz") << "Hello from the other client" << int(PollyTextType::Text)
                                                << PollyOutputFormat::Pcm << "16000";
        QTest::newRow("plain text, pcm 8 kHz") << "Hello again" << int(PollyTextType::Text)
                                               << PollyOutputFormat::Pcm << "8000";
        // Covers what JSON encoding could treat differently: two-byte letters, an emoji that is a
        // surrogate pair in QString, a backslash and double quotes.
        QTest::newRow("SSML, non-ASCII, pcm")
            << QString::fromUtf8("<speak>Céline <break time=\"300ms\"/>dit «bonjour» 😀 \\ \"fin\"</speak>")
            << int(PollyTextType::Ssml) << PollyOutputFormat::Pcm << "16000";
        QTest::newRow("SSML marks, json")
            << QString::fromUtf8("<speak>Dóra <mark name=\"a\"/>und Inês sprechen.</speak>")
            << int(PollyTextType::Ssml) << PollyOutputFormat::Json << "16000";
    }

    void sameBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, textType);
        QFETCH(PollyOutputFormat, outputFormat);
        QFETCH(QString, sampleRate);
        const bool marks = outputFormat == PollyOutputFormat::Json;

        SynthesizeSpeechRequest request;
        request.engine = int(PollyEngine::Neural);
        // This number and the voice below must mean the same as en-US and Joanna in the aws
        // arguments, or the comparison of the sent requests fails.
        request.languageCode = 10;
        request.voiceId = 27; // Joanna
        request.outputFormat = outputFormat;
        request.textType = textType;
        request.sampleRate = sampleRate;
        request.text = text;
        if (marks)
            request.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
        const QByteArray ours = runOurs(request);
        // Must be read before runAws, whose request replaces this one in the stats.
        const QJsonObject oursSent = lastRequest();

        QStringList arguments = {"--engine", "neural", "--language-code", "en-US", "--voice-id", "Joanna",
                                 "--output-format", pollyOutputFormatName(outputFormat), "--text-type",
                                 pollyTextTypeName(textType), "--sample-rate", sampleRate};
        if (marks)
            arguments += QStringList{"--speech-mark-types", "word", "ssml"};
        arguments += QStringList{"--text", text}; // last: a list option would take the output file too
        const QByteArray theirs = runAws(arguments);
        const QJsonObject theirsSent = lastRequest();

        // Without this, two failed runs would compare equal as empty arrays.
        QVERIFY(!ours.isEmpty());
        QCOMPARE(ours.size(), theirs.size());
        QVERIFY(ours == theirs);
        QCOMPARE(oursSent, theirsSent);
        // Equal requests could still both be wrong or both be empty; this ties them to the row's
        // own text.
        QCOMPARE(oursSent.value("Text").toString(), text);
    }
};

QTEST_GUILESS_MAIN(TestAwscliCrosscheck)
#include "test_awscli_crosscheck.moc"
