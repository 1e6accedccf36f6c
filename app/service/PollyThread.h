#pragma once

#include "app/service/SpeechCache.h"
#include "app/service/sdk/PollyError.h"
#include "app/service/sdk/SynthesizeSpeechRequest.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class AWSPolly;
class CancellationToken;
class LexiconUpload;
class PollyClient;
class RequestList;
class RequestRateLimiter;
class RequestSlots;
struct RequestData;
struct SynthesizeSpeechOutcome;

// One pass over a build's requests on a thread of its own: keeps up to a given number of
// calls in flight (on helper threads that share the client), collects the returned bytes in
// request order and posts the list to its AWSPolly on the main thread. The object stays
// alive while its thread runs, whoever else holds it.
class PollyThread : public std::enable_shared_from_this<PollyThread> {
public:
    // `cancellation` stops this pass alone (none: the pass runs to its end or to the first
    // failure).
    PollyThread(AWSPolly* polly, std::shared_ptr<PollyClient> client,
                std::shared_ptr<CancellationToken> cancellation = nullptr);
    ~PollyThread();

    // Starts the pass and returns at once. dataType Pcm fetches the sound, Json speech marks.
    // parallelRequests: the calls kept in flight at most (1: one after another); rateLimiter,
    // when given, is the quota this pass shares with others.
    void runThreadWithRequest(std::shared_ptr<const RequestList> requestList, PollyOutputFormat dataType, quint64 build,
                              int parallelRequests = 1, std::shared_ptr<RequestRateLimiter> rateLimiter = nullptr);

    // The pass itself (on the worker thread): the collected blocks, or none after a failure.
    // The requests are taken in order; entry i of the result belongs to request i however
    // the calls overlap. The first request that finally fails cancels the others in flight.
    std::optional<QList<QByteArray>> synthesis();
    SynthesizeSpeechRequest setupRequest(const RequestData& request) const;
    // The service call of a request in a pass of the given data type.
    static SynthesizeSpeechRequest makeRequest(const RequestData& request, PollyOutputFormat dataType);
    // Where the pass keeps and finds answers, and how; none (the default): every request goes
    // to the service. Set before the pass starts.
    void setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode);
    // The build's lexicons, which the account must hold before the pass's first request
    // (shared with the build's other pass); none: the requests name no lexicon. Set before
    // the pass starts.
    void setLexiconUpload(std::shared_ptr<LexiconUpload> lexicons) { m_lexicons = std::move(lexicons); }

    // The bytes of one request, or why there are none.
    struct Response {
        QByteArray bytes;
        std::optional<PollyError> error;
    };
    // Fetches request `index` of the pass (any of its threads): a breath recording stands in
    // for the audio without a call, then an answer kept in the speech cache; otherwise the
    // call takes one of the pass's places in flight and, for every attempt, its share of the
    // rate limit.
    Response fetchResponse(qsizetype index);

    // The AWSPolly that started the pass, or null once it is gone; main thread only.
    AWSPolly* polly() const { return m_polly.data(); }
    PollyOutputFormat dataType() const { return m_dataType; }
    quint64 build() const { return m_build; }
    QStringList textList() const { return m_textList; } // complete once the pass has ended
    // Why the pass ended early; read once it has ended.
    const std::optional<PollyError>& failure() const { return m_failure; }
    // Requests of the pass done so far; any thread may read it while the pass runs.
    int completedRequests() const { return m_completed.load(std::memory_order_relaxed); }
    // The calls the pass keeps in flight at most: as asked at the start, lower for the rest
    // of the pass once the service has throttled it; read once it has ended.
    int parallelRequests() const { return m_parallelRequests; }

    // Waits until no pass runs anywhere in the process; false on timeout.
    static bool waitForAll(std::chrono::milliseconds timeout);

private:
    // The thread's entry; hands `self`, the thread's own share of the pass, to the delivery.
    void main(std::shared_ptr<PollyThread>& self);

    QPointer<AWSPolly> m_polly; // main thread only, as long as an application takes the deliveries
    std::shared_ptr<PollyClient> m_client; // released when the pass ends
    std::shared_ptr<CancellationToken> m_cancellation;
    std::shared_ptr<const RequestList> m_requestList;
    std::shared_ptr<RequestRateLimiter> m_rateLimiter;
    std::unique_ptr<RequestSlots> m_slots; // while the pass runs
    std::shared_ptr<SpeechCache> m_cache;
    std::shared_ptr<LexiconUpload> m_lexicons;
    SpeechCache::Mode m_cacheMode = SpeechCache::Mode::Bypass;
    PollyOutputFormat m_dataType = PollyOutputFormat::NotSet;
    quint64 m_build = 0;
    int m_parallelRequests = 1;
    std::mutex m_failureMutex;
    QStringList m_textList;
    std::optional<PollyError> m_failure;
    std::atomic<int> m_completed{0};
};
