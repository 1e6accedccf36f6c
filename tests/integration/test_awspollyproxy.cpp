// A document's service proxy against polly-local: both passes of a build, their join,
// the breath recordings, failures, stopping, deliveries that come too late, handlers that
// replace the proxy, and the shutdown of the transport under live clients.
#include "app/audio/AudioData.h"
#include "app/model/InlineAttachment.h"
#include "app/model/VocalyneData.h"
#include "app/service/AWSPolly.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/AWSPollyProxyProtocol.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/PollyClient.h"
#include "app/shell/VocalyneController.h"
#include "app/speech/BreathTable.h"
#include "app/speech/RequestList.h"
#include "tests/integration/PollyLocalProcess.h"
#include "tests/common/PostedEvents.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

class Target : public QObject, public AWSPollyProxyProtocol {
public:
    void awsAudioData(std::shared_ptr<AudioData> audioData) override { delivered.push_back(std::move(audioData)); }
    std::vector<std::shared_ptr<AudioData>> delivered;
};

// A document written through the real model: "Hello there.", a breath, "How are you?".
struct Script {
    VocalyneController controller;
    QTemporaryDir emptyFolder;
    BreathTable breaths{emptyFolder.path()};
    QByteArray recording = QByteArray(3200, '\x11'); // 100 ms

    Script()
    {
        VocalyneData& data = *controller.data();
        data.setVoice(27); // Joanna, female
        data.createNewMarkerId();
        breaths.setBreathLookup({{"f22", recording}});
        TextStorage& storage = *controller.textStorage();
        storage.insertText(storage.length(), "Hello there.", QString());
        auto breath = std::make_shared<InlineAttachment>(AttachmentTypeBreath, &controller);
        storage.insertAttachment(storage.length(), breath);
        breath->setBreathDuration(2);
        breath->setBreathVolume(2);
        storage.insertText(storage.length(), "How are you?", QString());
        controller.updateEditor();
    }

    std::shared_ptr<const RequestList> requests()
    {
        return std::make_shared<const RequestList>(controller.textStorage()->string(), controller.data(), &breaths);
    }
};

} // namespace

class TestAWSPollyProxy : public QObject {
    Q_OBJECT

    PollyLocalProcess m_polly;
    QTemporaryDir m_home; // no stored credentials: installed proxies use the fallback pair

    // The proxies here send one call at a time per pass, so the service's counts are exact;
    // test_parallel_synthesis covers several in flight.
    std::unique_ptr<AWSPollyProxy> proxy(Target& target)
    {
        auto made = std::make_unique<AWSPollyProxy>(&target, QString::fromLatin1(m_polly.accessKeyId()),
                                                    QString::fromLatin1(m_polly.secretAccessKey()));
        SynthesisSettings oneAtATime;
        oneAtATime.parallelRequests = 1;
        made->setSynthesisSettings(oneAtATime);
        return made;
    }

    int requestsSeen() { return m_polly.stats().value("requests").toInt(); }

    // The PCM polly-local gives for one request, fetched directly.
    QByteArray directPcm(const RequestData& request)
    {
        ClientConfiguration config = ClientConfiguration::fromEnvironment();
        PollyClient client(std::make_shared<const AwsCredentials>(m_polly.accessKeyId(), m_polly.secretAccessKey()),
                           config);
        PollyThread thread(nullptr, nullptr);
        SynthesizeSpeechRequest sdkRequest = thread.setupRequest(request);
        sdkRequest.outputFormat = AWSPollyProxy::audioDataType;
        const SynthesizeSpeechOutcome outcome = client.synthesizeSpeech(sdkRequest);
        return outcome.isSuccess() ? outcome.result->audioStream : QByteArray();
    }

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

    // Both passes run; the audio pass puts the recording in place of the breath request
    // and asks the service only for the others; one sound is made from both halves.
    void buildJoinsBothPasses()
    {
        Script script;
        const auto list = script.requests();
        const std::vector<RequestData>& requests = list->requests();
        QCOMPARE(requests.size(), size_t(3));
        QCOMPARE(requests[1].breathAudio.value_or(QByteArray()), script.recording);

        Target target;
        auto polly = proxy(target);
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 20000);
        QCOMPARE(requestsSeen(), 2 + 2); // the breath's recording stands in for both of its calls

        const AudioData& sound = *target.delivered.front();
        QVERIFY(sound.audioAvailable());
        const QByteArray expected = directPcm(requests[0]) + script.recording + directPcm(requests[2]);
        QCOMPARE(sound.audio().mid(AudioData::waveHeaderSize), expected);
        QCOMPARE(polly->texts(), QStringList({requests[0].text, requests[1].text, requests[2].text}));
        QStringList words;
        for (const TimingItem& item : sound.timingList())
            words << item.dump();
        QVERIFY2(words.join(' ').contains("Hello") && words.join(' ').contains("you"), qPrintable(words.join('\n')));

        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        flushPostedEvents();
        QCOMPARE(target.delivered.size(), size_t(1));
    }

    // The pass stops at the first failure: later requests are not sent, the blocks are
    // dropped, and the texts of the requests that succeeded are kept. The second call the
    // service sees is the third request's: the breath between makes none.
    void failedRequestEndsThePass()
    {
        Script script;
        const auto list = script.requests();
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"fail", failRule(2, 400, "ValidationException")}}));
        polly->pollyMarkers()->synthesizeSpeech(list, AWSPollyProxy::markerDataType, polly->currentBuild());
        QTRY_VERIFY_WITH_TIMEOUT(!polly->pollyMarkers()->pollyThread(), 20000);
        QCOMPARE(requestsSeen(), 2);
        QCOMPARE(polly->texts(), (QStringList{list->requests()[0].text, list->requests()[1].text}));

        // The failed pass delivered an empty list: joined with a full audio pass it still
        // gives no sound, and the texts are now the audio pass's.
        QVERIFY(m_polly.setFaults({}));
        polly->pollyAudio()->synthesizeSpeech(list, AWSPollyProxy::audioDataType, polly->currentBuild());
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 20000);
        QVERIFY(!target.delivered.front()->audioAvailable());
        QCOMPARE(polly->texts().size(), qsizetype(list->requests().size()));
    }

    // Every call failing still makes exactly one sound, without audio.
    void failedBuildStillDelivers()
    {
        Script script;
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"fail", failRule(0, 400, "ValidationException")}}));
        polly->synthesizeSpeech(script.requests());
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 20000);
        QVERIFY(!target.delivered.front()->audioAvailable());
        QCOMPARE(requestsSeen(), 2); // the first call of each pass
    }

    void stopDuringBuild()
    {
        Script script;
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"latencyMs", 10000}}));
        polly->synthesizeSpeech(script.requests());
        QTRY_VERIFY(requestsSeen() >= 2);
        polly->stopRequest();
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 3000);
        QVERIFY(!target.delivered.front()->audioAvailable());
    }

    // Build again at once after a stop, while the stopped passes' first calls are still
    // waiting for the service: the stopped passes send nothing more, so the service sees
    // their two calls and the four of the new build (none for its breath).
    void stopThenBuildAtOnce()
    {
        Script script;
        const auto list = script.requests();
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"latencyMs", 300}}));
        polly->synthesizeSpeech(list);
        QTRY_VERIFY(requestsSeen() >= 2);
        polly->stopRequest();
        polly->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 20000);
        QVERIFY(target.delivered.front()->audioAvailable());
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(20)));
        QCOMPARE(requestsSeen(), 2 + 4);
    }

    // A window re-installs its proxy when the credentials change, and that may happen in the
    // handler of a build's completion. Three deliveries are handed over in one batch (the
    // main thread waits for the passes without serving events): the join in the middle runs
    // the handler, which releases the proxy whose AWSPolly is delivering and the one the
    // last delivery is for.
    void completionHandlerReplacesTheProxy()
    {
        Script script;
        const auto list = script.requests();
        VocalyneController& controller = script.controller;
        controller.setFallbackCredentials(StoredCredentials{QString::fromLatin1(m_polly.accessKeyId()),
                                                            QString::fromLatin1(m_polly.secretAccessKey())});
        QVERIFY(!controller.installAWSProxy());
        int completions = 0;
        QObject::connect(&controller, &VocalyneController::audioSynthesisComplete, [&] {
            ++completions;
            controller.updateKitchenSink();
        });
        AWSPollyProxy* first = controller.awsProxy();
        first->synthesizeSpeech(list);
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(20)));
        first->pollyMarkers()->synthesizeSpeech(list, AWSPollyProxy::markerDataType, first->currentBuild());
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(20)));
        QTRY_COMPARE(completions, 1);
        QVERIFY(controller.audioData() && controller.audioData()->audioAvailable());
        flushPostedEvents();
        QCOMPARE(completions, 1);

        // The proxy installed by the handler builds as any other.
        controller.awsProxy()->synthesizeSpeech(list);
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, 20000);
        QVERIFY(controller.audioData()->audioAvailable());
    }

    // A stopped build's passes end after the next build has started: their empty halves
    // must not be joined with anything, so only the new build's sound arrives.
    void staleDeliveryIsDropped()
    {
        Script script;
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"latencyMs", 10000}}));
        polly->synthesizeSpeech(script.requests());
        QTRY_VERIFY(requestsSeen() >= 2);
        polly->stopRequest();
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(3))); // both stale deliveries are queued now
        QVERIFY(m_polly.setFaults({}));
        polly->synthesizeSpeech(script.requests());
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 20000);
        QVERIFY(target.delivered.front()->audioAvailable());
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        flushPostedEvents();
        QCOMPARE(target.delivered.size(), size_t(1));
    }

    // Credentials changed during a build: the old proxy is gone and its target hears nothing.
    void releasedProxyDeliversNothing()
    {
        Script script;
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"latencyMs", 300}}));
        polly->synthesizeSpeech(script.requests());
        QTRY_VERIFY(requestsSeen() >= 1);
        polly.reset();
        QVERIFY(PollyThread::waitForAll(std::chrono::seconds(10)));
        flushPostedEvents();
        QCOMPARE(target.delivered.size(), size_t(0));
        // The released passes sent nothing after their calls in flight.
        QVERIFY2(requestsSeen() <= 2, qPrintable(QString::number(requestsSeen())));
    }

    // Shut down while a proxy is still held (a document still open): its passes stop, but
    // libcurl stays set up under its clients' handles until the last client has gone.
    void shutdownWaitsForTheLastClient()
    {
        Script script;
        Target target;
        auto polly = proxy(target);
        QVERIFY(m_polly.setFaults({{"latencyMs", 10000}}));
        polly->synthesizeSpeech(script.requests());
        QTRY_VERIFY(requestsSeen() >= 2);
        AWSPolly::shutdownAws();
        QVERIFY(CurlTransport::isGloballySetUp());
        QTRY_COMPARE_WITH_TIMEOUT(target.delivered.size(), size_t(1), 5000);
        QVERIFY(!target.delivered.front()->audioAvailable());

        polly.reset();
        AWSPolly::shutdownAws();
        QVERIFY(!CurlTransport::isGloballySetUp());
        AWSPolly::startupAws();
        QVERIFY(CurlTransport::isGloballySetUp());
    }

    void emptyListDeliversEmptySound()
    {
        VocalyneController controller;
        Target target;
        auto polly = proxy(target);
        polly->synthesizeSpeech(std::make_shared<const RequestList>(QString(), controller.data()));
        QTRY_COMPARE(target.delivered.size(), size_t(1));
        QVERIFY(!target.delivered.front()->audioAvailable());
        QVERIFY(polly->texts().isEmpty());
        QCOMPARE(requestsSeen(), 0);
    }
};

QTEST_MAIN(TestAWSPollyProxy)
#include "test_awspollyproxy.moc"
