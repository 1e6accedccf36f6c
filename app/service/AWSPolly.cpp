#include "app/service/AWSPolly.h"

#include "app/service/AWSPollyProxy.h"
#include "app/service/PollyThread.h"
#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/StaticCredentialsProvider.h"

#include <mutex>
#include <openssl/crypto.h>
#include <vector>

namespace {

// Every client made, so shutdown can stop the ones whose passes still run.
std::mutex clientsMutex;
std::vector<std::weak_ptr<PollyClient>> clients;

void remember(const std::shared_ptr<PollyClient>& client)
{
    std::lock_guard lock(clientsMutex);
    std::erase_if(clients, [](const std::weak_ptr<PollyClient>& c) { return c.expired(); });
    clients.push_back(client);
}

} // namespace

void AWSPolly::startupAws()
{
    CurlTransport::globalInit();
}

void AWSPolly::shutdownAws()
{
    {
        std::lock_guard lock(clientsMutex);
        for (const std::weak_ptr<PollyClient>& weak : clients)
            if (std::shared_ptr<PollyClient> client = weak.lock())
                client->disableRequestProcessing();
    }
    // A pass that ends in time releases its client; whatever client is still held keeps its
    // handles, and the transport then leaves libcurl set up for them.
    PollyThread::waitForAll(std::chrono::seconds(5));
    CurlTransport::globalCleanup();
}

namespace {

std::shared_ptr<CredentialsProvider> makeCredentials(const QString& accessKeyId, const QString& secretAccessKey)
{
    QByteArray secret = secretAccessKey.toUtf8();
    auto credentials = std::make_shared<const AwsCredentials>(accessKeyId.toUtf8(), secret);
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size())); // the credentials keep their own copy
    return std::make_shared<StaticCredentialsProvider>(std::move(credentials), QString());
}

} // namespace

AWSPolly::AWSPolly(const QString& accessKeyId, const QString& secretAccessKey, AWSPollyProxy* proxy)
    : AWSPolly(makeCredentials(accessKeyId, secretAccessKey), QString(), proxy)
{
}

AWSPolly::AWSPolly(std::shared_ptr<CredentialsProvider> credentials, const QString& profile, AWSPollyProxy* proxy)
    : m_pollyClient(std::make_shared<PollyClient>(std::move(credentials), ClientConfiguration::fromEnvironment(profile)))
    , m_awsPollyProxy(proxy)
{
    remember(m_pollyClient);
}

// Nobody can receive the results of a pass still running once this object is gone, so its
// passes stop: each fails its call in flight and sends none of its remaining requests.
AWSPolly::~AWSPolly()
{
    stopRequest();
}

void AWSPolly::synthesizeSpeech(std::shared_ptr<const RequestList> requestList, PollyOutputFormat dataType, quint64 build,
                                int parallelRequests, std::shared_ptr<RequestRateLimiter> rateLimiter,
                                std::shared_ptr<LexiconUpload> lexicons)
{
    m_failure.reset();
    m_build = build;
    auto cancellation = std::make_shared<CancellationToken>();
    // A pass holds its token until its thread ends; an expired one belongs to a pass that is over.
    std::erase_if(m_passes, [](const std::weak_ptr<CancellationToken>& pass) { return pass.expired(); });
    m_passes.push_back(cancellation);
    m_pollyThread = std::make_shared<PollyThread>(this, m_pollyClient, std::move(cancellation));
    m_pollyThread->setSpeechCache(m_cache, m_cacheMode);
    m_pollyThread->setLexiconUpload(std::move(lexicons));
    m_pollyThread->runThreadWithRequest(std::move(requestList), dataType, build, parallelRequests,
                                        std::move(rateLimiter));
}

void AWSPolly::setSpeechCache(std::shared_ptr<SpeechCache> cache, SpeechCache::Mode mode)
{
    m_cache = std::move(cache);
    m_cacheMode = mode;
}

void AWSPolly::stopRequest()
{
    for (const std::weak_ptr<CancellationToken>& pass : m_passes)
        if (std::shared_ptr<CancellationToken> cancellation = pass.lock())
            cancellation->cancel();
}

void AWSPolly::setFailure(quint64 build, const std::optional<PollyError>& failure)
{
    if (build == m_build)
        m_failure = failure;
}

// The proxy's handler may replace the proxy, and this object with it (a window re-installs
// its proxy when the credentials change), so the pass is released before the call and
// nothing of this object is touched after it.
void AWSPolly::awsDataComplete(const QList<QByteArray>& data, PollyOutputFormat dataType, const QStringList& texts,
                               quint64 build)
{
    if (m_pollyThread && m_pollyThread->build() == build)
        m_pollyThread.reset();
    if (AWSPollyProxy* proxy = m_awsPollyProxy.data())
        proxy->awsDataComplete(data, dataType, texts, build);
}
