#include "app/service/PollyThread.h"

#include "app/service/AWSPolly.h"
#include "app/service/LexiconUpload.h"
#include "app/service/RequestRateLimiter.h"
#include "app/service/RequestSlots.h"
#include "app/service/RequestWindow.h"
#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/RetryStrategy.h"
#include "app/service/sdk/PollyTypes.h"
#include "app/speech/RequestList.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex runningMutex;
std::condition_variable runningChanged;
int runningPasses = 0;

// What an ended pass hands to its AWSPolly on the main thread. The pass itself goes along, so
// that its weak reference to the AWSPolly is read, and the pass is let go, on the main thread,
// where the AWSPolly dies: the reference count of a QPointer is touched inside Qt too, where
// the thread checkers cannot see it, so it stays on one thread.
struct Delivery {
    std::shared_ptr<PollyThread> pass;
    QList<QByteArray> result;
    PollyOutputFormat dataType = PollyOutputFormat::NotSet;
    QStringList texts;
    quint64 build = 0;
    std::optional<PollyError> failure;
};

// Ended passes wait here until the main thread takes them. The hand-over goes through this
// mutex rather than through the captures of a queued functor, so that every byte the worker
// wrote is seen by the main thread under one lock that the thread checkers understand too.
std::mutex deliveriesMutex;
std::vector<Delivery> pendingDeliveries;
QObject* deliveriesReceiver = nullptr; // a PollyDeliveries, on the main thread

// What the client reports for a call that was stopped.
PollyError stoppedError()
{
    PollyError error;
    error.kind = PollyError::Kind::Aborted;
    error.code = QStringLiteral("RequestProcessingDisabled");
    error.message = QStringLiteral("Request processing disabled");
    return error;
}

// The speech marks the service gives for a breath request's text: the breath's mark at the
// start of its block. Its offsets are UTF-8 bytes into the text, as the service counts.
QByteArray breathMarks(const QString& ssml)
{
    const QByteArray text = ssml.toUtf8();
    const QByteArray mark = QByteArrayLiteral("<mark name=\"breath\"/>");
    const qsizetype start = std::max<qsizetype>(0, text.indexOf(mark));
    return QByteArrayLiteral("{\"time\":0,\"type\":\"ssml\",\"start\":") + QByteArray::number(start)
        + QByteArrayLiteral(",\"end\":") + QByteArray::number(start + mark.size())
        + QByteArrayLiteral(",\"value\":\"breath\"}\n");
}

} // namespace

// Receives the worker's wake-up call on the main thread and delivers every ended pass.
class PollyDeliveries : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Main thread: makes the receiver once per application object.
    static void ensureReceiver()
    {
        QCoreApplication* app = QCoreApplication::instance();
        std::lock_guard lock(deliveriesMutex);
        if (deliveriesReceiver || !app)
            return;
        deliveriesReceiver = new PollyDeliveries(app);
        QObject::connect(deliveriesReceiver, &QObject::destroyed, [] {
            std::lock_guard lock(deliveriesMutex);
            deliveriesReceiver = nullptr;
        });
    }

    // Worker thread: queues the delivery and wakes the main thread. Without an application
    // object there is nobody to deliver to and the delivery is dropped.
    static void post(Delivery delivery)
    {
        std::lock_guard lock(deliveriesMutex);
        if (!deliveriesReceiver)
            return;
        pendingDeliveries.push_back(std::move(delivery));
        QMetaObject::invokeMethod(static_cast<PollyDeliveries*>(deliveriesReceiver), &PollyDeliveries::deliverPending,
                                  Qt::QueuedConnection);
    }

    void deliverPending()
    {
        std::vector<Delivery> ready;
        {
            std::lock_guard lock(deliveriesMutex);
            ready.swap(pendingDeliveries);
        }
        // A delivery's handlers may destroy the AWSPolly objects of the deliveries after it
        // (a new proxy replaces the old one), so each one is looked up right before its use.
        for (const Delivery& delivery : ready) {
            AWSPolly* polly = delivery.pass->polly();
            if (!polly)
                continue;
            polly->setFailure(delivery.build, delivery.failure);
            polly->awsDataComplete(delivery.result, delivery.dataType, delivery.texts, delivery.build);
        }
    }
};

PollyThread::PollyThread(AWSPolly* polly, std::shared_ptr<PollyClient> client,
                         std::shared_ptr<CancellationToken> cancellation)
    : m_polly(polly), m_client(std::move(client)), m_cancellation(std::move(cancellation))
{
    PollyDeliveries::ensureReceiver();
}

PollyThread::~PollyThread() = default;

void PollyThread::runThreadWithRequest(std::shared_ptr<const RequestList> requestList, PollyOutputFormat dataType,
                                       quint64 build, int parallelRequests,
                                       std::shared_ptr<RequestRateLimiter> rateLimiter)
{
    m_requestList = std::move(requestList);
    m_dataType = dataType;
    m_build = build;
    m_parallelRequests = std::clamp(parallelRequests, 1, SynthesisSettings::maxParallelRequests);
    m_rateLimiter = std::move(rateLimiter);
    {
        std::lock_guard lock(runningMutex);
        ++runningPasses;
    }
    std::thread([self = shared_from_this()]() mutable {
        self->main(self);
        // Notified under the lock: a waiter that sees the count drop may let the process end
        // and its statics go, so this thread must be done with them when it lets go.
        std::lock_guard lock(runningMutex);
        --runningPasses;
        runningChanged.notify_all();
    }).detach();
}

SynthesizeSpeechRequest PollyThread::setupRequest(const RequestData& request) const
{
    return makeRequest(request, m_dataType);
}

SynthesizeSpeechRequest PollyThread::makeRequest(const RequestData& request, PollyOutputFormat dataType)
{
    SynthesizeSpeechRequest sdkRequest;
    sdkRequest.engine = request.engine;
    sdkRequest.languageCode = request.languageCode;
    sdkRequest.sampleRate = QStringLiteral("16000");
    sdkRequest.voiceId = request.voiceId;
    sdkRequest.textType = int(PollyTextType::Ssml);
    sdkRequest.text = request.text;
    sdkRequest.lexiconNames = request.lexiconNames;
    sdkRequest.outputFormat = dataType;
    if (dataType == PollyOutputFormat::Json)
        sdkRequest.speechMarkTypes = {int(PollySpeechMarkType::Word), int(PollySpeechMarkType::Ssml)};
    return sdkRequest;
}

void PollyThread::setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode)
{
    m_cache = std::move(cache);
    m_cacheMode = mode;
}

// One request's answer: a breath recording, the cache's when it holds one, else the
// service's, which is then kept for the next build. Failures are never kept, and a stopped
// pass takes nothing from the cache, so it fails at its next request as it would at the
// service.
PollyThread::Response PollyThread::fetchResponse(qsizetype index)
{
    const RequestData& request = m_requestList->requests()[size_t(index)];
    if (request.breathAudio)
        return Response{m_dataType == PollyOutputFormat::Pcm ? *request.breathAudio : breathMarks(request.text),
                        std::nullopt};
    const SynthesizeSpeechRequest sdkRequest = setupRequest(request);
    CancellationToken* cancellation = m_cancellation.get();
    const bool caching = m_cache && m_cacheMode != SpeechCache::Mode::Bypass;
    if (caching && m_cacheMode == SpeechCache::Mode::Use && !(cancellation && cancellation->isCancelled())) {
        if (std::optional<QByteArray> answer = m_cache->lookup(sdkRequest, request.pronunciations))
            return Response{std::move(*answer), std::nullopt};
    }

    // Only a call to the service takes a place in flight: any answer had without one comes
    // before this point.
    const RequestSlots::Slot slot(*m_slots);
    if (!slot)
        return Response{QByteArray(), stoppedError()};
    AttemptHooks hooks;
    // Throttled: the service is at its quota, so the pass sends fewer at once and the build
    // sends more slowly from now on; the call itself is retried after the client's pause.
    // Past the client's own attempts it gets as many again, provided another call got through
    // since it was first sent: the service is then busy, not refusing. The pass may be waiting
    // on this call alone, so no other call need go through between its attempts.
    const quint64 successesAtStart = m_rateLimiter ? m_rateLimiter->successes() : 0;
    int extraAttempts = 0;
    if (m_rateLimiter) {
        hooks.beforeAttempt = [&] { return m_rateLimiter->acquire(request.engine, cancellation); };
        hooks.retryThrottled = [&] {
            return m_rateLimiter->successes() > successesAtStart && ++extraAttempts <= RetryStrategy().maxAttempts();
        };
    }
    hooks.beforeRetry = [this, &request](const PollyError& error) {
        if (!PollyError::isThrottlingCode(error.code) && error.httpStatus != 429)
            return;
        m_slots->lower();
        if (m_rateLimiter)
            m_rateLimiter->throttled(request.engine);
    };
    SynthesizeSpeechOutcome outcome = m_lexicons ? m_lexicons->synthesize(*m_client, sdkRequest, cancellation, hooks)
                                                  : m_client->synthesizeSpeech(sdkRequest, cancellation, hooks);
    if (!outcome.isSuccess())
        return Response{QByteArray(), outcome.error};
    if (m_rateLimiter)
        m_rateLimiter->succeeded(request.engine);
    if (caching)
        m_cache->store(sdkRequest, outcome.result->audioStream, request.pronunciations);
    return Response{std::move(outcome.result->audioStream), std::nullopt};
}

std::optional<QList<QByteArray>> PollyThread::synthesis()
{
    QList<QByteArray> result;
    if (!m_requestList || !m_client)
        return result;
    const qsizetype count = qsizetype(m_requestList->requests().size());
    // The pass cancels itself at its first failure; without a token of the caller's it
    // needs one of its own for that.
    if (!m_cancellation)
        m_cancellation = std::make_shared<CancellationToken>();
    if (m_lexicons) {
        if (std::optional<PollyError> error = m_lexicons->ensure(*m_client, m_cancellation.get())) {
            m_failure = std::move(error);
            return std::nullopt;
        }
    }
    m_slots = std::make_unique<RequestSlots>(m_parallelRequests);
    std::vector<std::optional<QByteArray>> fetched(static_cast<size_t>(count)); // set for each success
    // The requests start in order, never past the oldest unfinished one plus the calls in flight.
    RequestSlots* places = m_slots.get();
    RequestWindow window(size_t(count), [places] { return places->limit(); });
    {
        // A stopped pass sends away whoever waits for a place in flight or in the window.
        const CancellationToken::Registration closeSlots(m_cancellation.get(), [places, &window] {
            places->close();
            window.close();
        });
        const auto work = [&] {
            while (!m_cancellation->isCancelled()) {
                const std::optional<size_t> taken = window.take();
                if (!taken)
                    return;
                const qsizetype index = qsizetype(*taken);
                Response response = fetchResponse(index);
                if (response.error) {
                    {
                        std::lock_guard lock(m_failureMutex);
                        if (!m_failure)
                            m_failure = std::move(response.error);
                    }
                    m_cancellation->cancel();
                    return;
                }
                fetched[size_t(index)] = std::move(response.bytes);
                m_completed.fetch_add(1, std::memory_order_relaxed);
                window.finish(*taken); // a failed request never moves the window
            }
        };
        // This thread is one of the workers; the others are joined before the results are read.
        std::vector<std::thread> helpers;
        for (qsizetype i = 1; i < std::min<qsizetype>(m_parallelRequests, count); ++i)
            helpers.emplace_back(work);
        work();
        for (std::thread& helper : helpers)
            helper.join();
    }
    m_parallelRequests = m_slots->limit();
    m_slots.reset();

    // The texts go with the requests in order up to the first without bytes: all of them
    // after a complete pass, those before the failure otherwise.
    const std::vector<RequestData>& requests = m_requestList->requests();
    for (qsizetype index = 0; index < count && fetched[size_t(index)]; ++index) {
        result.append(std::move(*fetched[size_t(index)]));
        m_textList.append(requests[size_t(index)].text);
    }
    if (!m_failure && result.size() < count)
        m_failure = stoppedError(); // stopped between two calls
    if (m_failure)
        return std::nullopt;
    return result;
}

void PollyThread::main(std::shared_ptr<PollyThread>& self)
{
    Delivery delivery;
    delivery.result = synthesis().value_or(QList<QByteArray>());
    // The client may go with this; the pass counts as ended only afterwards.
    m_requestList.reset();
    m_client.reset();
    delivery.pass = std::move(self); // this thread lets go of the pass with the delivery
    delivery.dataType = m_dataType;
    delivery.texts = m_textList;
    delivery.build = m_build;
    delivery.failure = m_failure;
    PollyDeliveries::post(std::move(delivery));
}

bool PollyThread::waitForAll(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(runningMutex);
    return runningChanged.wait_for(lock, timeout, [] { return runningPasses == 0; });
}

#include "PollyThread.moc"
