#pragma once

#include "app/service/AWSDataTransferProtocol.h"
#include "app/service/AWSPollyProxy.h"
#include "app/service/SpeechCache.h"
#include "app/service/sdk/PollyError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class AwsCredentials;
class CredentialsProvider;
class CancellationToken;
class LexiconUpload;
class PollyClient;
class PollyThread;
class RequestList;
class RequestRateLimiter;

// One Polly client with its credentials, running one synthesis pass at a time on a
// worker thread; the proxy owns two of these, one for audio and one for speech marks.
// Main thread only.
class AWSPolly : public QObject, public AWSDataTransferProtocol {
    Q_OBJECT
public:
    // Process-wide set-up and tear-down of the service client (transport libraries).
    // shutdownAws stops every client still working and waits briefly for their passes; the
    // libraries are torn down only when no client is left (a client still held, say by a
    // document that is open, keeps them set up until the process ends).
    static void startupAws();
    static void shutdownAws();

    // Credentials from the strings' UTF-8 bytes; region and endpoint from the environment
    // as the AWS SDKs resolve them. Empty strings are accepted; calls then fail at the service.
    AWSPolly(const QString& accessKeyId, const QString& secretAccessKey, AWSPollyProxy* proxy);
    // Credentials from the provider, fetched for each call (a shared provider fetches once
    // for every client that shares it); the region of the named AWS profile, if any.
    AWSPolly(std::shared_ptr<CredentialsProvider> credentials, const QString& profile, AWSPollyProxy* proxy);
    ~AWSPolly() override;

    // Starts a new pass with a cancellation token of its own; returns at once. An earlier
    // pass still running finishes on its own. The pass keeps up to parallelRequests calls in
    // flight and, when a rate limiter is given, stays within its share of the quota. With
    // `lexicons`, the account holds the build's lexicons before the pass's first request.
    void synthesizeSpeech(std::shared_ptr<const RequestList> requestList, PollyOutputFormat dataType, quint64 build,
                          int parallelRequests = 1, std::shared_ptr<RequestRateLimiter> rateLimiter = nullptr,
                          std::shared_ptr<LexiconUpload> lexicons = nullptr);
    // The cache the passes started from now on use, and how; none: no cache.
    void setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode);
    // Cancels every pass started so far: the call in flight fails at once and the pass
    // sends nothing more. A pass started afterwards has its own token, so a stopped pass
    // stays stopped whenever the next one starts.
    void stopRequest();

    void awsDataComplete(const QList<QByteArray>& data, PollyOutputFormat dataType, const QStringList& texts,
                         quint64 build) override;
    // Why the latest pass failed, as the pass reported it before its delivery; none while it
    // runs or after it succeeded. Reports of earlier passes are ignored.
    void setFailure(quint64 build, const std::optional<PollyError>& failure);
    const std::optional<PollyError>& failure() const { return m_failure; }

    std::shared_ptr<PollyClient> pollyClient() const { return m_pollyClient; }
    std::shared_ptr<PollyThread> pollyThread() const { return m_pollyThread; }
    AWSPollyProxy* awsPollyProxy() const { return m_awsPollyProxy; }

private:
    std::shared_ptr<PollyClient> m_pollyClient;
    std::shared_ptr<PollyThread> m_pollyThread;
    std::shared_ptr<SpeechCache> m_cache;
    SpeechCache::Mode m_cacheMode = SpeechCache::Mode::Bypass;
    std::vector<std::weak_ptr<CancellationToken>> m_passes; // of the passes that may still run
    QPointer<AWSPollyProxy> m_awsPollyProxy;
    std::optional<PollyError> m_failure;
    quint64 m_build = 0;
};
