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
#include <optional>

class AWSPolly;
class CancellationToken;
class PollyClient;
class RequestList;
struct RequestData;
struct SynthesizeSpeechOutcome;

// One pass over a build's requests on a thread of its own: sends them one after another,
// collects the returned bytes in request order and posts the list to its AWSPolly on the
// main thread. The object stays alive while its thread runs, whoever else holds it.
class PollyThread : public std::enable_shared_from_this<PollyThread> {
public:
    // `cancellation` stops this pass alone (none: the pass runs to its end or to the first
    // failure).
    PollyThread(AWSPolly* polly, std::shared_ptr<PollyClient> client,
                std::shared_ptr<CancellationToken> cancellation = nullptr);
    ~PollyThread();

    // Starts the pass and returns at once. dataType 4 fetches PCM, 1 speech marks.
    void runThreadWithRequest(std::shared_ptr<const RequestList> requestList, qint32 dataType, quint64 build);

    // The pass itself (on the worker thread): the collected blocks, or none after a failure.
    std::optional<QList<QByteArray>> synthesis();
    SynthesizeSpeechRequest setupRequest(const RequestData& request) const;
    // The service call of a request in a pass of the given data type.
    static SynthesizeSpeechRequest makeRequest(const RequestData& request, qint32 dataType);
    // Where the pass keeps and finds answers, and how; none (the default): every request goes
    // to the service. Set before the pass starts.
    void setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode);

    // The AWSPolly that started the pass, or null once it is gone; main thread only.
    AWSPolly* polly() const { return m_polly.data(); }
    qint32 dataType() const { return m_dataType; }
    quint64 build() const { return m_build; }
    QStringList textList() const { return m_textList; } // complete once the pass has ended
    // Why the pass ended early; read once it has ended.
    const std::optional<PollyError>& failure() const { return m_failure; }
    // Requests of the pass done so far; any thread may read it while the pass runs.
    int completedRequests() const { return m_completed.load(std::memory_order_relaxed); }

    // Waits until no pass runs anywhere in the process; false on timeout.
    static bool waitForAll(std::chrono::milliseconds timeout);

private:
    // The thread's entry; hands `self`, the thread's own share of the pass, to the delivery.
    void main(std::shared_ptr<PollyThread>& self);
    SynthesizeSpeechOutcome fetch(const RequestData& request);

    QPointer<AWSPolly> m_polly; // main thread only, as long as an application takes the deliveries
    std::shared_ptr<PollyClient> m_client; // released when the pass ends
    std::shared_ptr<CancellationToken> m_cancellation;
    std::shared_ptr<const RequestList> m_requestList;
    std::shared_ptr<SpeechCache> m_cache;
    SpeechCache::Mode m_cacheMode = SpeechCache::Mode::Bypass;
    qint32 m_dataType = 0;
    quint64 m_build = 0;
    QStringList m_textList;
    std::optional<PollyError> m_failure;
    std::atomic<int> m_completed{0};
};
