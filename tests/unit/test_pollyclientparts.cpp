// The parts of the Polly client that need no service: request bodies, error reading,
// retry decisions, region and endpoint resolution.
#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/PollyError.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/service/sdk/RetryStrategy.h"
#include "app/service/sdk/SynthesizeSpeechRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    // A null value clears the variable, while an empty but non-null one sets it to empty text. The
    // old value is saved before either change.
    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // A saved null means that the variable did not exist, so it is removed again rather than left
    // behind as an empty one.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }

private:
    // Only the first value seen for a name is kept. AWS_CONFIG_FILE, for example, is first cleared
    // and then pointed at a temporary file; saving again at the second call would record the
    // cleared state and lose what was there before the test.
    void remember(const char* name)
    {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// The variables cleared before each row of the region test, so that settings of the machine
// running it cannot change the result.
const char* const kRegionVariables[] = {"AWS_REGION", "AWS_DEFAULT_REGION", "AWS_CONFIG_FILE", "AWS_PROFILE",
                                        "AWS_ENDPOINT_URL_POLLY", "AWS_ENDPOINT_URL"};

} // namespace

class TestPollyClientParts : public QObject {
    Q_OBJECT
private slots:
    // The fields the audio and speech-mark passes send, with the service's names.
    void requestBodyFields()
    {
        SynthesizeSpeechRequest request;
        request.engine = int(PollyEngine::Neural);
        // The request holds numeric codes and toJson turns them into names: 15 becomes "fr-FR"
        // here, and voice 9 becomes "Celine".
        request.languageCode = 15;
        request.voiceId = 9;
        request.outputFormat = PollyOutputFormat::Json;
        request.textType = int(PollyTextType::Ssml);
        request.sampleRate = "16000";
        request.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
        request.text = "<speak>Bonjour</speak>";
        // The comparison is byte for byte, so it also fixes the order of the fields, which is
        // alphabetical, and the absence of spaces. The sample rate stays a string, and the mark
        // types keep the order of the list.
        QCOMPARE(request.toJson(),
                 QByteArray(R"({"Engine":"neural","LanguageCode":"fr-FR","OutputFormat":"json","SampleRate":"16000",)"
                            R"("SpeechMarkTypes":["word","ssml"],"Text":"<speak>Bonjour</speak>","TextType":"ssml",)"
                            R"("VoiceId":"Celine"})"));
    }

    // Lexicon names go in their order, between the language and the format; none, no field.
    void requestBodyLexiconNames()
    {
        SynthesizeSpeechRequest request;
        request.outputFormat = PollyOutputFormat::Pcm;
        request.text = "hi";
        // Deliberately not in alphabetical order: the names must be written as listed, not sorted.
        request.lexiconNames = {"VocB2", "VocA1"};
        QCOMPARE(request.toJson(), QByteArray(R"({"LexiconNames":["VocB2","VocA1"],"OutputFormat":"pcm","Text":"hi"})"));
    }

    // Unset and unknown codes are left out rather than sent as empty names.
    void requestBodyOmitsUnsetFields()
    {
        SynthesizeSpeechRequest request;
        // Voice 66 has no name to send, so the field goes. Neither 0 nor 7 names a speech mark
        // type, and with both dropped the list is empty and SpeechMarkTypes disappears as a whole
        // instead of being sent as [].
        request.voiceId = 66;
        request.outputFormat = PollyOutputFormat::Pcm;
        request.speechMarkTypes = {0, 7};
        request.text = "hi";
        QCOMPARE(request.toJson(), QByteArray(R"({"OutputFormat":"pcm","Text":"hi"})"));
    }

    void jsonString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QString("Hello world") << QByteArray("\"Hello world\"");
        QTest::newRow("quote, backslash, slash") << QString("a\"b\\c/d") << QByteArray("\"a\\\"b\\\\c/d\"");
        QTest::newRow("line breaks and tab") << QString("a\nb\r\tc") << QByteArray("\"a\\nb\\r\\tc\"");
        QTest::newRow("other control") << QString(QChar(0x01)) + QChar(0x7f) << QByteArray("\"\\u0001\\u007f\"");
        QTest::newRow("accented") << QString::fromUtf8("Céline") << QByteArray("\"C\\u00e9line\"");
        // One character above U+FFFF takes two escapes, its UTF-16 surrogates: U+1F600 becomes
        // d83d and de00.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("a😀b") << QByteArray("\"a\\ud83d\\ude00b\"");
        QTest::newRow("object replacement") << QString(QChar(0xFFFC)) << QByteArray("\"\\ufffc\"");
    }

    // Escaped text must read back as the same text in any JSON reader.
    void jsonString()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        const QByteArray written = SynthesizeSpeechRequest::jsonString(text);
        QCOMPARE(written, json);
        // A QJsonDocument holds an array or an object at its top level, so the bare string is
        // wrapped in an array to be parsed.
        const QJsonDocument parsed = QJsonDocument::fromJson("[" + written + "]");
        QCOMPARE(parsed.array().at(0).toString(), text);
    }

    // A row gives the status, the error type header (null for none) and the body, then the code,
    // message and retry decision expected from them. The code comes from the header if there is
    // one, otherwise from the body's __type.
    void errorFromResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errorTypeHeader");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retryable");
        // The header is cut at its first colon, leaving ThrottlingException. The message still
        // comes from the body, whose own type is ignored. Status 400 alone is not retried, as the
        // validation row shows; here the throttling code makes the difference.
        QTest::newRow("header wins over body")
            << 400 << QByteArray("ThrottlingException:http://internal.amazon.com/coral/com.amazonaws.polly/")
            << QByteArray(R"({"__type":"ValidationException","message":"Rate exceeded"})")
            << "ThrottlingException" << "Rate exceeded" << true;
        // Only the part after the # is the code, and the message is found under "Message" as well
        // as "message".
        QTest::newRow("__type with namespace")
            << 400 << QByteArray() << QByteArray("{\"__type\":\"com.amazonaws.polly#InvalidSsmlException\",\"Message\":\"bad\"}")
            << "InvalidSsmlException" << "bad" << false;
        QTest::newRow("validation is final")
            << 400 << QByteArray("ValidationException") << QByteArray(R"({"message":"1 validation error"})")
            << "ValidationException" << "1 validation error" << false;
        QTest::newRow("signature is final")
            << 403 << QByteArray("InvalidSignatureException:") << QByteArray("{}")
            << "InvalidSignatureException" << QString() << false;
        QTest::newRow("service failure")
            << 500 << QByteArray("ServiceFailureException") << QByteArray() << "ServiceFailureException" << QString() << true;
        // With no code to go by, the status decides: 502, 503, 504 and 429 are all retryable
        // without one.
        QTest::newRow("bad gateway, no body") << 502 << QByteArray() << QByteArray() << QString() << QString() << true;
        // A body that is not JSON leaves code and message empty and does not disturb the decision
        // made from the status.
        QTest::newRow("unavailable") << 503 << QByteArray() << QByteArray("<html>") << QString() << QString() << true;
        QTest::newRow("gateway timeout") << 504 << QByteArray() << QByteArray() << QString() << QString() << true;
        QTest::newRow("too many requests") << 429 << QByteArray() << QByteArray() << QString() << QString() << true;
        QTest::newRow("not found") << 404 << QByteArray("LexiconNotFoundException") << QByteArray()
                                   << "LexiconNotFoundException" << QString() << false;
    }

    void errorFromResponse()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, errorTypeHeader);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, retryable);
        Headers headers = {{"Content-Type", "application/json"}};
        // A null header is left out altogether, which differs from sending an empty one.
        if (!errorTypeHeader.isNull())
            headers.append({"X-Amzn-ErrorType", errorTypeHeader});
        const PollyError error = PollyError::fromResponse(status, headers, body);
        QCOMPARE(error.httpStatus, status);
        QCOMPARE(error.code, code);
        QCOMPARE(error.message, message);
        QCOMPARE(error.retryable, retryable);
        // Only the first attempts of a retryable error are retried.
        const RetryStrategy retry;
        // Attempts count from 1 and the argument is the attempt that has just failed. A default
        // strategy allows three in all, so a failure of the third is final even for a retryable
        // error.
        QCOMPARE(retry.shouldRetry(error, 1), retryable);
        QCOMPARE(retry.shouldRetry(error, 2), retryable);
        QVERIFY(!retry.shouldRetry(error, 3));
    }

    // The delay is the random factor times 1000 ms, doubled for each attempt after the first:
    // attempt 3 with 0.75 gives 0.75 * 4000 = 3000. The 20 s cap comes after the random factor:
    // attempt 10 with 0.9 gives 460800 and is cut to 20000, whereas capping first would give
    // 18000.
    void retryDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("random");
        QTest::addColumn<int>("ms");
        QTest::newRow("first, low") << 1 << 0.0 << 0;
        QTest::newRow("first, high") << 1 << 0.999 << 999;
        QTest::newRow("second doubles") << 2 << 0.5 << 1000;
        QTest::newRow("third doubles again") << 3 << 0.75 << 3000;
        QTest::newRow("capped at 20 s") << 10 << 0.9 << 20000;
    }

    // The random factor is passed in rather than drawn inside, so each result can be compared
    // exactly.
    void retryDelay()
    {
        QFETCH(int, attempt);
        QFETCH(double, random);
        QFETCH(int, ms);
        QCOMPARE(RetryStrategy::delayFor(attempt, random).count(), ms);
    }

    void regionFromConfig_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("region");
        // The indented region belongs to the s3 block and must not replace ap-south-1 of the work
        // profile. The section [other] lacks the word "profile", which is required of names other
        // than default.
        const QByteArray config = "# comment\n[default]\nregion = eu-west-1\n\n"
                                  "[profile work]\noutput=json\nregion=ap-south-1\ns3 =\n  region = us-west-2\n"
                                  "[other]\nregion = sa-east-1\n";
        QTest::newRow("default") << config << "default" << "eu-west-1";
        QTest::newRow("named profile, nested block ignored") << config << "work" << "ap-south-1";
        QTest::newRow("named profile needs the prefix") << config << "other" << QString();
        QTest::newRow("missing profile") << config << "nobody" << QString();
        // The default profile may also be written with the prefix, and the carriage returns must
        // not end up in the region.
        QTest::newRow("profile default form") << QByteArray("[profile default]\r\nregion = ca-central-1\r\n")
                                              << "default" << "ca-central-1";
        QTest::newRow("empty file") << QByteArray() << "default" << QString();
    }

    void regionFromConfig()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, profile);
        QFETCH(QString, region);
        QCOMPARE(ClientConfiguration::regionFromConfig(config, profile), region);
    }

    void resolveRegionAndEndpoint_data()
    {
        QTest::addColumn<QByteArrayList>("env"); // NAME=value pairs; the others unset
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("endpoint");
        // The temporary config file has only a work profile, so the default profile finds no
        // region there and the built-in us-east-1 is used.
        QTest::newRow("nothing set") << QByteArrayList{} << "us-east-1" << "https://polly.us-east-1.amazonaws.com";
        QTest::newRow("AWS_REGION first") << QByteArrayList{"AWS_REGION=eu-central-1", "AWS_DEFAULT_REGION=eu-west-2"}
                                          << "eu-central-1" << "https://polly.eu-central-1.amazonaws.com";
        // The environment wins over the file: the work profile would have given ap-south-1.
        QTest::newRow("then AWS_DEFAULT_REGION") << QByteArrayList{"AWS_DEFAULT_REGION=eu-west-2", "AWS_PROFILE=work"}
                                                 << "eu-west-2" << "https://polly.eu-west-2.amazonaws.com";
        QTest::newRow("then the config file") << QByteArrayList{"AWS_PROFILE=work"} << "ap-south-1"
                                              << "https://polly.ap-south-1.amazonaws.com";
        QTest::newRow("default profile") << QByteArrayList{} << "us-east-1" << "https://polly.us-east-1.amazonaws.com";
        // A cn- region takes another domain ending, .com.cn instead of .com.
        QTest::newRow("China partition") << QByteArrayList{"AWS_REGION=cn-north-1"} << "cn-north-1"
                                         << "https://polly.cn-north-1.amazonaws.com.cn";
        // An endpoint given by the user replaces the address built from the region, but the region
        // itself is still worked out and falls back to us-east-1.
        QTest::newRow("service endpoint first")
            << QByteArrayList{"AWS_ENDPOINT_URL_POLLY=http://127.0.0.1:9000", "AWS_ENDPOINT_URL=http://other:1"}
            << "us-east-1" << "http://127.0.0.1:9000";
        // Port and path are kept as written.
        QTest::newRow("then the global endpoint") << QByteArrayList{"AWS_ENDPOINT_URL=http://localhost:1234/base"}
                                                  << "us-east-1" << "http://localhost:1234/base";
    }

    void resolveRegionAndEndpoint()
    {
        QFETCH(QByteArrayList, env);
        QFETCH(QString, region);
        QFETCH(QString, endpoint);
        QTemporaryDir dir;
        QFile config(dir.filePath("config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[profile work]\nregion = ap-south-1\n");
        config.close();

        // Declared after the temporary folder and so destroyed before it: the old environment is
        // back before the config file disappears.
        ScopedEnvironment scoped;
        for (const char* name : kRegionVariables)
            scoped.set(name, QByteArray());
        // Has to follow the clearing loop, which would remove it again. It is set for each row, so
        // that the config file in the user's home is not read.
        scoped.set("AWS_CONFIG_FILE", config.fileName().toLocal8Bit());
        // Splits at the first equals sign, so a value may contain more of them. These settings
        // come last and can replace those made above.
        for (const QByteArray& pair : env)
            scoped.set(pair.left(pair.indexOf('=')).constData(), pair.mid(pair.indexOf('=') + 1));

        const ClientConfiguration resolved = ClientConfiguration::fromEnvironment();
        QCOMPARE(resolved.region, region);
        QCOMPARE(resolved.endpoint.toString(), endpoint);
        QCOMPARE(resolved.maxAttempts, 3);
    }

    // A region becomes part of the endpoint's host name, so text with dots or slashes, which would
    // change the host or add a path, is refused, as are empty text and a leading dash.
    void validRegion_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ordinary") << "us-east-1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("host and path") << "evil.example/x" << false;
        QTest::newRow("leading dash") << "-us" << false;
    }

    void validRegion()
    {
        QFETCH(QString, region);
        QFETCH(bool, valid);
        QCOMPARE(ClientConfiguration::isValidRegion(region), valid);
    }
};

QTEST_GUILESS_MAIN(TestPollyClientParts)
#include "test_pollyclientparts.moc"
