// The Polly client against polly-local: what a call returns, which failures it retries,
// and how the request-processing switch and a call's cancellation token stop it.
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyTypes.h"
#include "tests/integration/PollyLocalProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <future>
#include <thread>

namespace {

SynthesizeSpeechRequest pcmRequest(const QString& text = QStringLiteral("<speak>Hello world</speak>"))
{
    SynthesizeSpeechRequest request;
    request.engine = int(PollyEngine::Neural);
    request.languageCode = 10; // en-US
    request.voiceId = 27;      // Joanna
    request.outputFormat = PollyOutputFormat::Pcm;
    request.textType = int(PollyTextType::Ssml);
    request.sampleRate = QStringLiteral("16000");
    request.text = text;
    return request;
}

// QVERIFY2 builds its message before it checks, so it must be safe on success too.
QString failureText(const SynthesizeSpeechOutcome& outcome)
{
    return outcome.error ? outcome.error->code + QStringLiteral(": ") + outcome.error->message : QString();
}

} // namespace

class TestPollyClient : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;

    std::unique_ptr<PollyClient> client(const QByteArray& secret = {}, int requestTimeoutMs = 3000)
    {
        ClientConfiguration config;
        config.region = QStringLiteral("us-east-1");
        config.endpoint = m_polly.endpoint();
        config.requestTimeoutMs = requestTimeoutMs;
        auto credentials = std::make_shared<const AwsCredentials>(m_polly.accessKeyId(),
                                                                 secret.isNull() ? m_polly.secretAccessKey() : secret);
        return std::make_unique<PollyClient>(credentials, config);
    }

    int requestsSeen() { return m_polly.stats().value("requests").toInt(); }

private slots:
    void initTestCase() { QVERIFY2(m_polly.start(), qPrintable(m_polly.errorText())); }
    void init() { QVERIFY(m_polly.setFaults({})); }

    // The four lexicon calls answer typed results; a refusal is the service's error, not retried.
    void lexiconCalls()
    {
        auto polly = client();
        const QString content = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lexicon version=\"1.0\" "
            "xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" alphabet=\"ipa\" xml:lang=\"en-US\">"
            "<lexeme><grapheme>W3C</grapheme><alias>World Wide Web Consortium</alias></lexeme>"
            "<lexeme><grapheme>caf\u00e9</grapheme><phoneme>ka\u02C8fe\u026A</phoneme></lexeme></lexicon>");
        const auto put = polly->putLexicon("Names", content);
        QVERIFY2(put.isSuccess(), qPrintable(put.error ? put.error->code : QString()));
        QCOMPARE(put.attempts, 1);

        const auto got = polly->getLexicon("Names");
        QVERIFY(got.isSuccess());
        QCOMPARE(got.result->name, QStringLiteral("Names"));
        QCOMPARE(got.result->content, content);
        QCOMPARE(got.result->attributes.alphabet, QStringLiteral("ipa"));
        QCOMPARE(got.result->attributes.languageCode, QStringLiteral("en-US"));
        QCOMPARE(got.result->attributes.lexemesCount, 2);
        QCOMPARE(got.result->attributes.size, int(content.size()));
        QVERIFY(qAbs(got.result->attributes.lastModified.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        const auto listed = polly->listLexicons();
        QVERIFY(listed.isSuccess());
        QCOMPARE(listed.result->lexicons.size(), 1);
        QCOMPARE(listed.result->lexicons.first().name, QStringLiteral("Names"));
        QCOMPARE(listed.result->lexicons.first().attributes.lexemesCount, 2);
        QVERIFY(listed.result->nextToken.isEmpty());

        const auto refused = polly->putLexicon("Other", QStringLiteral("W3C: World Wide Web Consortium"));
        QVERIFY(!refused.isSuccess());
        QCOMPARE(refused.error->code, QStringLiteral("InvalidLexiconException"));
        QCOMPARE(refused.error->httpStatus, 400);
        QCOMPARE(refused.attempts, 1);

        // The four calls above used the burst of the lexicon quota (four at once, two a
        // second): the last two wait for their turn rather than for the client's retries.
        QTest::qWait(1100);
        const auto deleted = polly->deleteLexicon("Names");
        QVERIFY2(deleted.isSuccess(), qPrintable(deleted.error ? deleted.error->code : QString()));
        const auto missing = polly->getLexicon("Names");
        QCOMPARE(missing.error->code, QStringLiteral("LexiconNotFoundException"));
        QCOMPARE(missing.error->httpStatus, 404);
        QCOMPARE(requestsSeen(), 0); // no synthesis among them
    }

    // Lexicon calls go through the same attempts as synthesis: a server failure is tried
    // again, and a caller that keeps throttled calls going gets past the shared quota.
    void lexiconCallsAreRetried()
    {
        QVERIFY(m_polly.setFaults(
            {{"fail", QJsonObject{{"operation", "PutLexicon"}, {"request", 1}, {"status", 500},
                                  {"code", "ServiceFailureException"}}}}));
        QTest::qWait(2100); // the shared quota is full again, so only the injected failure is retried
        auto polly = client();
        const QString content = QStringLiteral(
            "<lexicon version=\"1.0\" xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" alphabet=\"ipa\" "
            "xml:lang=\"en-US\"><lexeme><grapheme>a</grapheme><alias>b</alias></lexeme></lexicon>");
        const auto put = polly->putLexicon("Retried", content);
        QVERIFY(put.isSuccess());
        QCOMPARE(put.attempts, 2);
        QCOMPARE(m_polly.stats().value("lexiconCalls").toObject().value("PutLexicon").toInt(), 2);

        AttemptHooks hooks;
        int retries = 0;
        hooks.beforeRetry = [&](const PollyError& error) { retries += error.code == "ThrottlingException"; };
        hooks.retryThrottled = [] { return true; };
        for (int i = 0; i < 7; ++i)
            QVERIFY(polly->getLexicon("Retried", nullptr, hooks).isSuccess());
        QVERIFY2(retries > 0, "seven calls at once are more than the quota lets through");
        QVERIFY(polly->deleteLexicon("Retried", nullptr, hooks).isSuccess());
    }

    // Two words of the tone engine are 2 x 250 ms of 16 kHz 16-bit mono. The signed Host
    // header carries the non-default port, so success also proves it was signed with it.
    void returnsPcm()
    {
        const SynthesizeSpeechOutcome outcome = client()->synthesizeSpeech(pcmRequest());
        QVERIFY2(outcome.isSuccess(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.attempts, 1);
        QCOMPARE(outcome.result->contentType, QByteArray("audio/pcm"));
        QCOMPARE(outcome.result->audioStream.size(), 2 * 250 * 16 * 2); // words x ms x samples a ms x bytes
        QCOMPARE(outcome.result->requestCharacters, 11);
    }

    // The speech-mark pass: word and ssml marks, one JSON object a line, offsets in UTF-8
    // bytes of the text as sent, which reaches the service intact through the \u escapes.
    void returnsSpeechMarks()
    {
        const QString text = QString::fromUtf8("<speak>Céline <mark name=\"m1\"/>says 😀</speak>");
        SynthesizeSpeechRequest request = pcmRequest(text);
        request.outputFormat = PollyOutputFormat::Json;
        request.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
        const SynthesizeSpeechOutcome outcome = client()->synthesizeSpeech(request);
        QVERIFY2(outcome.isSuccess(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.result->contentType, QByteArray("application/x-json-stream"));

        QStringList kinds;
        QStringList values;
        for (const QByteArray& line : outcome.result->audioStream.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject mark = QJsonDocument::fromJson(line).object();
            QVERIFY2(!mark.isEmpty(), line.constData());
            kinds << mark.value("type").toString();
            values << mark.value("value").toString();
            const QByteArray utf8 = text.toUtf8();
            const int start = mark.value("start").toInt(), end = mark.value("end").toInt();
            if (mark.value("type") == "word")
                QCOMPARE(QString::fromUtf8(utf8.mid(start, end - start)), mark.value("value").toString());
        }
        QCOMPARE(kinds, QStringList({"word", "ssml", "word", "word"}));
        QCOMPARE(values.mid(0, 2), QStringList({QString::fromUtf8("Céline"), "m1"}));
        QCOMPARE(m_polly.stats().value("lastRequest").toObject().value("Text").toString(), text);
    }

    void retries_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("code");
        QTest::newRow("500 once") << QJsonObject{{"fail", failRule(1, 500, "ServiceFailureException")}} << true << 2 << "";
        QTest::newRow("503 then 502") << QJsonObject{{"fail", QJsonArray{failRule(1, 503, "ServiceUnavailable"),
                                                                         failRule(2, 502, "BadGateway")}}}
                                      << true << 3 << "";
        QTest::newRow("504 once") << QJsonObject{{"fail", failRule(1, 504, "GatewayTimeout")}} << true << 2 << "";
        QTest::newRow("429 once") << QJsonObject{{"fail", failRule(1, 429, "TooManyRequestsException")}} << true << 2 << "";
        QTest::newRow("throttled on 400") << QJsonObject{{"fail", failRule(1, 400, "ThrottlingException")}} << true << 2 << "";
        QTest::newRow("500 every time: three attempts")
            << QJsonObject{{"fail", failRule(0, 500, "ServiceFailureException")}} << false << 3 << "ServiceFailureException";
        QTest::newRow("validation error: no retry")
            << QJsonObject{{"fail", failRule(1, 400, "ValidationException")}} << false << 1 << "ValidationException";
        QTest::newRow("invalid SSML: no retry")
            << QJsonObject{{"fail", failRule(1, 400, "InvalidSsmlException")}} << false << 1 << "InvalidSsmlException";
        QTest::newRow("not found: no retry")
            << QJsonObject{{"fail", failRule(1, 404, "LexiconNotFoundException")}} << false << 1 << "LexiconNotFoundException";
        QTest::newRow("connection dropped mid-body")
            << QJsonObject{{"reset", QJsonObject{{"request", 1}, {"afterBytes", 100}}}} << true << 2 << "";
    }

    void retries()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(bool, succeeds);
        QFETCH(int, requests);
        QFETCH(QString, code);
        QVERIFY(m_polly.setFaults(plan));
        const SynthesizeSpeechOutcome outcome = client()->synthesizeSpeech(pcmRequest());
        QCOMPARE(outcome.isSuccess(), succeeds);
        QCOMPARE(requestsSeen(), requests);
        QCOMPARE(outcome.attempts, requests);
        if (succeeds) {
            QCOMPARE(outcome.result->audioStream.size(), 16000);
        } else {
            QCOMPARE(outcome.error->kind, PollyError::Kind::Service);
            QCOMPARE(outcome.error->code, code);
        }
    }

    // A wrong secret is final, and the secret shows nowhere in what comes back.
    void wrongSecretFailsOnce()
    {
        const QByteArray secret = "not-the-secret-" + m_polly.secretAccessKey().left(8);
        const SynthesizeSpeechOutcome outcome = client(secret)->synthesizeSpeech(pcmRequest());
        QVERIFY(!outcome.isSuccess());
        QCOMPARE(outcome.error->httpStatus, 403);
        QCOMPARE(outcome.error->code, QString("InvalidSignatureException"));
        QCOMPARE(requestsSeen(), 1);
        QVERIFY(!outcome.error->message.contains(QString::fromLatin1(secret)));
        QVERIFY(!outcome.error->message.contains(QString::fromLatin1(m_polly.secretAccessKey())));
    }

    // Nobody listening: tried three times, then a network failure.
    void refusedConnectionIsRetried()
    {
        PollyLocalProcess gone;
        QVERIFY(gone.start());
        const QUrl endpoint = gone.endpoint();
        gone.stop();
        ClientConfiguration config;
        config.region = QStringLiteral("us-east-1");
        config.endpoint = endpoint;
        PollyClient refused(std::make_shared<const AwsCredentials>("AKID", "secret"), config);
        const SynthesizeSpeechOutcome outcome = refused.synthesizeSpeech(pcmRequest());
        QVERIFY(!outcome.isSuccess());
        QCOMPARE(outcome.error->kind, PollyError::Kind::Network);
        QCOMPARE(outcome.attempts, 3);
    }

    // A service that trickles its answer, a few bytes a second, has stalled: each attempt
    // ends after the request timeout and the call fails after its attempts, as the SDKs'
    // socket timeouts make it, instead of taking hours.
    void tricklingServiceFails()
    {
        QVERIFY(m_polly.setFaults({{"slow", QJsonObject{{"chunkBytes", 4}, {"delayMs", 1000}}}}));
        auto polly = client();
        QElapsedTimer timer;
        timer.start();
        std::future<SynthesizeSpeechOutcome> running =
            std::async(std::launch::async, [&] { return polly->synthesizeSpeech(pcmRequest()); });
        if (running.wait_for(std::chrono::seconds(40)) != std::future_status::ready) {
            polly->disableRequestProcessing();
            running.wait();
            QFAIL("the call was still running after 40 s");
        }
        const SynthesizeSpeechOutcome outcome = running.get();
        qInfo("failed after %lld ms", timer.elapsed());
        QVERIFY(!outcome.isSuccess());
        QCOMPARE(outcome.error->kind, PollyError::Kind::Network);
        QCOMPARE(outcome.attempts, 3);
    }

    void stopAbortsTransfer_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<bool>("byToken");
        const QJsonObject waiting{{"latencyMs", 8000}};
        const QJsonObject slowBody{{"slow", QJsonObject{{"request", 1}, {"chunkBytes", 64}, {"delayMs", 500}}}};
        const QJsonObject retrying{{"fail", failRule(0, 500, "ServiceFailureException")}};
        QTest::newRow("switch: waiting for the answer") << waiting << false;
        QTest::newRow("switch: slow body") << slowBody << false;
        QTest::newRow("switch: pausing before a retry") << retrying << false;
        QTest::newRow("token: waiting for the answer") << waiting << true;
        QTest::newRow("token: slow body") << slowBody << true;
        QTest::newRow("token: pausing before a retry") << retrying << true;
    }

    // Switching processing off, or cancelling the call's token, ends the call at once,
    // whatever it is doing, and keeps every later call (with that token) from being sent:
    // until processing is switched on again, and for good for a cancelled token.
    void stopAbortsTransfer()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(bool, byToken);
        QVERIFY(m_polly.setFaults(plan));
        auto polly = client({}, 30000);
        CancellationToken token;
        std::future<SynthesizeSpeechOutcome> running =
            std::async(std::launch::async, [&] { return polly->synthesizeSpeech(pcmRequest(), &token); });
        QTRY_VERIFY(requestsSeen() >= 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        QElapsedTimer timer;
        timer.start();
        if (byToken)
            token.cancel();
        else
            polly->disableRequestProcessing();
        QCOMPARE(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const qint64 stoppedMs = timer.elapsed();
        const SynthesizeSpeechOutcome outcome = running.get();
        QVERIFY(!outcome.isSuccess());
        QCOMPARE(outcome.error->kind, PollyError::Kind::Aborted);
        qInfo("stopped after %lld ms", stoppedMs);

        const int seen = requestsSeen();
        QVERIFY(!polly->synthesizeSpeech(pcmRequest(), &token).isSuccess());
        QCOMPARE(requestsSeen(), seen);

        QVERIFY(m_polly.setFaults({}));
        polly->enableRequestProcessing();
        QCOMPARE(polly->synthesizeSpeech(pcmRequest(), &token).isSuccess(), !byToken);
        CancellationToken fresh;
        QVERIFY(polly->synthesizeSpeech(pcmRequest(), &fresh).isSuccess());
    }

    // A token stops its own call only: another call on the same client, waiting for the
    // same slow service, gets its answer.
    void cancelStopsOnlyItsOwnCall()
    {
        QVERIFY(m_polly.setFaults({{"latencyMs", 1000}}));
        auto polly = client({}, 30000);
        CancellationToken stopped;
        CancellationToken kept;
        auto call = [&](CancellationToken* token) { return polly->synthesizeSpeech(pcmRequest(), token); };
        std::future<SynthesizeSpeechOutcome> a = std::async(std::launch::async, call, &stopped);
        std::future<SynthesizeSpeechOutcome> b = std::async(std::launch::async, call, &kept);
        QTRY_COMPARE(requestsSeen(), 2);
        stopped.cancel();
        const SynthesizeSpeechOutcome outcomeA = a.get();
        const SynthesizeSpeechOutcome outcomeB = b.get();
        QVERIFY(!outcomeA.isSuccess());
        QCOMPARE(outcomeA.error->kind, PollyError::Kind::Aborted);
        QVERIFY2(outcomeB.isSuccess(), qPrintable(failureText(outcomeB)));
        QCOMPARE(requestsSeen(), 2);
    }

    // Two threads on one client, as when a new build starts while a stopped one ends.
    void concurrentCalls()
    {
        auto polly = client();
        auto call = [&] { return polly->synthesizeSpeech(pcmRequest()).isSuccess(); };
        std::future<bool> a = std::async(std::launch::async, call);
        std::future<bool> b = std::async(std::launch::async, call);
        QVERIFY(a.get());
        QVERIFY(b.get());
        QCOMPARE(requestsSeen(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPollyClient)
#include "test_pollyclient.moc"
