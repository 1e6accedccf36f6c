// Several calls in flight per pass, against polly-local with latency: the sound and marks
// equal those of a pass that sends one call at a time, throttling is retried and slows the
// pass down, a failure still fails the pass, Stop ends every call at once, and both passes
// of a build together stay under the rate limit.
#include "app/audio/AudioData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/AWSPollyProxyProtocol.h"
#include "app/service/PollyThread.h"
#include "app/speech/RequestList.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/unit/SpeechScript.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

class Target : public QObject, public AWSPollyProxyProtocol {
public:
    void awsAudioData(std::shared_ptr<AudioData> audioData) override { delivered.push_back(std::move(audioData)); }
    std::vector<std::shared_ptr<AudioData>> delivered;
};

// Sentences spoken by two voices in turn: one request per sentence.
std::shared_ptr<const RequestList> alternatingVoices(Script& script, int sentences)
{
    for (int i = 0; i < sentences; ++i) {
        if (i > 0)
            script.voice(i % 2 ? 43 : 27); // Matthew, Joanna
        script.text(QStringLiteral("Sentence number %1 has words of its own.").arg(i + 1));
    }
    script.controller.updateEditor();
    return std::make_shared<const RequestList>(script.storage().string(), &script.data());
}

// The voices here are neural, whose default quota (8 calls a second) would set the pace of
// every build; only the rate limit's own test keeps a limit.
SynthesisSettings inFlight(int parallelRequests)
{
    SynthesisSettings settings;
    settings.parallelRequests = parallelRequests;
    settings.standardRate = settings.neuralRate = 1e6;
    settings.standardBurst = settings.neuralBurst = 1e6;
    return settings;
}

// The timing list as lines, so a mismatch shows where the lists part.
QStringList marks(const AudioData& sound)
{
    QStringList lines;
    for (const TimingItem& item : sound.timingList())
        lines << item.dump();
    return lines;
}

} // namespace

class TestParallelSynthesis : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_home; // no stored preferences: the defaults apply

    std::unique_ptr<AWSPollyProxy> proxy(Target& target, const SynthesisSettings& settings)
    {
        auto made = std::make_unique<AWSPollyProxy>(&target, QString::fromLatin1(m_polly.accessKeyId()),
                                                    QString::fromLatin1(m_polly.secretAccessKey()));
        made->setSynthesisSettings(settings);
        return made;
    }

    // One whole build; the sound, or null when the build took too long.
    std::shared_ptr<AudioData> build(const std::shared_ptr<const RequestList>& list, const SynthesisSettings& settings)
    {
        Target target;
        auto polly = proxy(target, settings);
        polly->synthesizeSpeech(list);
        if (!QTest::qWaitFor([&] { return !target.delivered.empty(); }, 60000))
            return nullptr;
        return target.delivered.front();
    }

    QJsonObject stats() { return m_polly.stats(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(m_polly.startAsTheService(m_home.path()), qPrintable(m_polly.errorText()));
        AWSPolly::startupAws();
    }
    void cleanupTestCase()
    {
        AWSPolly::shutdownAws();
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
    }
    void init() { QVERIFY(m_polly.setFaults({})); }

    // Calls finish out of order (bodies held back, latency); the sound and the marks are
    // still those of a build that sends one call at a time, byte for byte, and each pass
    // kept no more than its calls in flight.
    void parallelBuildEqualsSequential_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("latency") << QJsonObject{{"latencyMs", 50}};
        QTest::newRow("slow bodies")
            << QJsonObject{{"latencyMs", 10},
                           {"slow", QJsonObject{{"request", 3}, {"count", 3}, {"chunkBytes", 2000}, {"delayMs", 60}}}};
    }
    void parallelBuildEqualsSequential()
    {
        QFETCH(QJsonObject, faults);
        Script script;
        const auto list = alternatingVoices(script, 40);
        QCOMPARE(list->requests().size(), size_t(40));
        const std::shared_ptr<AudioData> sequential = build(list, inFlight(1));
        QVERIFY(sequential && sequential->audioAvailable());
        QVERIFY(stats().value("maxInFlight").toInt() <= 2); // one call of each pass at most

        QVERIFY(m_polly.setFaults(faults));
        const std::shared_ptr<AudioData> parallel = build(list, inFlight(4));
        QVERIFY(parallel && parallel->audioAvailable());
        QCOMPARE(parallel->audio(), sequential->audio());
        QCOMPARE(marks(*parallel), marks(*sequential));
        const int most = stats().value("maxInFlight").toInt();
        QVERIFY2(most > 2 && most <= 8, qPrintable(QString::number(most)));
    }

    // Throttling answers in the middle of the passes: the calls are retried and the sound is
    // the same; each throttled pass keeps fewer calls in flight for the rest of its run. A
    // call throttled more often than the client retries still gets through once the other
    // pass's call has, though nothing else is sent while it waits.
    void throttlingMidPassGivesTheSameSound_data()
    {
        QTest::addColumn<int>("sentences");
        QTest::addColumn<qint64>("firstThrottled");
        QTest::addColumn<qint64>("throttled");
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("one answer") << 24 << qint64(9) << qint64(1) << 20;
        QTest::newRow("several in a row") << 24 << qint64(12) << qint64(4) << 20;
        // The other pass's call is answered while this one is first sent, however loaded the
        // machine is that starts the two passes.
        QTest::newRow("one call throttled alone") << 1 << qint64(2) << qint64(4) << 500;
    }
    void throttlingMidPassGivesTheSameSound()
    {
        QFETCH(int, sentences);
        QFETCH(qint64, firstThrottled);
        QFETCH(qint64, throttled);
        QFETCH(int, latencyMs);
        Script script;
        const auto list = alternatingVoices(script, sentences);
        const std::shared_ptr<AudioData> reference = build(list, inFlight(1));
        QVERIFY(reference && reference->audioAvailable());

        QVERIFY(m_polly.setFaults(
            {{"latencyMs", latencyMs}, {"fail", failRule(firstThrottled, 400, "ThrottlingException", throttled)}}));
        Target target;
        auto polly = proxy(target, inFlight(4));
        polly->synthesizeSpeech(list);
        const std::shared_ptr<PollyThread> audioPass = polly->pollyAudio()->pollyThread();
        const std::shared_ptr<PollyThread> markerPass = polly->pollyMarkers()->pollyThread();
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 60000);
        const AudioData& sound = *target.delivered.front();
        QVERIFY(sound.audioAvailable());
        QCOMPARE(sound.audio(), reference->audio());
        QCOMPARE(marks(sound), marks(*reference));
        QCOMPARE(stats().value("requests").toInt(), 2 * sentences + int(throttled));
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        const int lowest = std::min(audioPass->parallelRequests(), markerPass->parallelRequests());
        const int highest = std::max(audioPass->parallelRequests(), markerPass->parallelRequests());
        QVERIFY2(lowest < 4, qPrintable(QString::number(lowest)));
        if (throttled == 1)
            QCOMPARE(highest, 4); // the other pass was not throttled
    }

    // A request that fails for good fails its pass and so the build, however many calls
    // were in flight; the reason is the service's, not that of the calls cancelled after it.
    void failureFailsTheBuild()
    {
        Script script;
        const auto list = alternatingVoices(script, 24);
        QVERIFY(m_polly.setFaults({{"latencyMs", 20}, {"fail", failRule(10, 400, "ValidationException")}}));
        Target target;
        auto polly = proxy(target, inFlight(4));
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 60000);
        QVERIFY(!target.delivered.front()->audioAvailable());
        QVERIFY(polly->failure());
        QCOMPARE(polly->failure()->code, QStringLiteral("ValidationException"));
        // The failed pass stopped early; the other one went on to its end.
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        const int seen = stats().value("requests").toInt();
        QVERIFY2(seen < 2 * 24, qPrintable(QString::number(seen)));
    }

    // Stop while every place is taken by a call the service holds back: all of them end, the
    // build delivers no sound, and the service sees no request after the stop.
    void stopEndsEveryCallInFlight()
    {
        Script script;
        const auto list = alternatingVoices(script, 30);
        QVERIFY(m_polly.setFaults({{"latencyMs", 3000}}));
        Target target;
        auto polly = proxy(target, inFlight(4));
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(stats().value("inFlight").toInt(), 8, 10000);
        const int seenAtStop = stats().value("requests").toInt();
        QCOMPARE(seenAtStop, 8);
        polly->stopRequest();
        // Well before the service would answer: the calls were cut, not waited out.
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(5)));
        QTRY_COMPARE(target.delivered.size(), size_t(1));
        QVERIFY(!target.delivered.front()->audioAvailable());
        QCOMPARE(polly->failure()->kind, PollyError::Kind::Aborted);
        QTRY_COMPARE(stats().value("inFlight").toInt(), 0); // the cut calls have ended at the service too
        QCOMPARE(stats().value("requests").toInt(), seenAtStop);
    }

    // A service that throttles at the documented neural quota: the build slows down to it and
    // completes, however many of its calls were refused on the way.
    void buildAtTheQuotaCompletes()
    {
        Script script;
        const auto list = alternatingVoices(script, 32);
        QVERIFY(m_polly.setFaults({{"throttleRate", 8}}));
        Target target;
        auto polly = proxy(target, SynthesisSettings());
        QElapsedTimer took;
        took.start();
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 120000);
        const QJsonObject seen = stats();
        qInfo("64 calls in %lld ms, %d of them refused", took.elapsed(), seen.value("failed").toInt());
        QVERIFY2(target.delivered.front()->audioAvailable(),
                 qPrintable(polly->failure() ? polly->failure()->code : QStringLiteral("no failure")));
        QVERIFY(seen.value("succeeded").toInt() >= 2 * 32);
    }

    // Both passes of a build share one limit per engine. polly-local throttles more than 20
    // calls within any second; a limit of 8 a second with a burst of 8 never gets there.
    // Without a limit the same build goes past a quota of 4 however slow the machine.
    void passesTogetherStayUnderTheRateLimit_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("burst");
        QTest::addColumn<int>("quota");
        QTest::addColumn<bool>("throttledExpected");
        QTest::newRow("limited") << 8.0 << 8.0 << 20 << false;
        QTest::newRow("unlimited") << 1e6 << 1e6 << 4 << true;
    }
    void passesTogetherStayUnderTheRateLimit()
    {
        QFETCH(double, rate);
        QFETCH(double, burst);
        QFETCH(int, quota);
        QFETCH(bool, throttledExpected);
        Script script;
        const auto list = alternatingVoices(script, 16);
        QVERIFY(m_polly.setFaults({{"throttleRate", quota}}));
        SynthesisSettings settings = inFlight(4);
        settings.standardRate = settings.neuralRate = rate;
        settings.standardBurst = settings.neuralBurst = burst;
        Target target;
        auto polly = proxy(target, settings);
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 60000);
        const QJsonObject seen = stats();
        QCOMPARE(seen.value("failed").toInt() > 0, throttledExpected);
        if (!throttledExpected) {
            QVERIFY(target.delivered.front()->audioAvailable());
            QCOMPARE(seen.value("requests").toInt(), 2 * 16);
        }
    }
};

QTEST_MAIN(TestParallelSynthesis)
#include "test_parallel_synthesis.moc"
