#include "app/service/sdk/PollyClient.h"

#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/CurlTransport.h"

#include <QDateTime>
#include <algorithm>

namespace {

PollyError localError(PollyError::Kind kind, const QString& code, const QString& message, bool retryable = false)
{
    PollyError error;
    error.kind = kind;
    error.code = code;
    error.message = message;
    error.retryable = retryable;
    return error;
}

// "host" or "host:port" when the port is not the scheme's own; IPv6 hosts in brackets.
QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == "https" ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QUrl speechUrl(QUrl endpoint)
{
    QString path = endpoint.path();
    while (path.endsWith('/'))
        path.chop(1);
    endpoint.setPath(path + "/v1/speech");
    endpoint.setQuery(QString());
    endpoint.setFragment(QString());
    return endpoint;
}

} // namespace

PollyClient::PollyClient(std::shared_ptr<const AwsCredentials> credentials, ClientConfiguration configuration)
    : m_credentials(std::move(credentials))
    , m_configuration(std::move(configuration))
    , m_signer(m_configuration.region.toUtf8(), "polly")
    , m_retry(m_configuration.maxAttempts)
    , m_transport(std::make_unique<CurlTransport>(m_configuration.connectTimeoutMs, m_configuration.requestTimeoutMs))
{
}

PollyClient::~PollyClient() = default;

void PollyClient::enableRequestProcessing()
{
    m_enabled = true;
}

void PollyClient::disableRequestProcessing()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_enabled = false;
    }
    m_waitCondition.notify_all();
    m_transport->wake();
}

bool PollyClient::stopped(const CancellationToken* cancellation) const
{
    return !m_enabled || (cancellation && cancellation->isCancelled());
}

bool PollyClient::waitBeforeRetry(std::chrono::milliseconds delay, CancellationToken* cancellation)
{
    // The token wakes this wait through the same lock the switch uses, so neither signal
    // can slip in between the check and the wait.
    const CancellationToken::Registration wake(cancellation, [this] {
        { std::lock_guard lock(m_waitMutex); }
        m_waitCondition.notify_all();
    });
    std::unique_lock lock(m_waitMutex);
    return !m_waitCondition.wait_for(lock, delay, [&] { return stopped(cancellation); });
}

std::optional<PollyError> PollyClient::checkConfiguration() const
{
    if (!ClientConfiguration::isValidRegion(m_configuration.region))
        return localError(PollyError::Kind::Configuration, "InvalidRegion", "The region is not a valid host label");
    const QUrl& endpoint = m_configuration.endpoint;
    if (!endpoint.isValid() || endpoint.host().isEmpty()
        || (endpoint.scheme() != "https" && endpoint.scheme() != "http"))
        return localError(PollyError::Kind::Configuration, "InvalidEndpoint", "The endpoint is not an http(s) URL");
    return std::nullopt;
}

SynthesizeSpeechOutcome PollyClient::synthesizeSpeech(const SynthesizeSpeechRequest& request,
                                                      CancellationToken* cancellation, const AttemptHooks& hooks)
{
    SynthesizeSpeechOutcome outcome;
    if (std::optional<PollyError> error = checkConfiguration()) {
        outcome.error = error;
        return outcome;
    }
    const QByteArray body = request.toJson();
    for (int attemptNumber = 1;; ++attemptNumber) {
        if (stopped(cancellation) || (hooks.beforeAttempt && !hooks.beforeAttempt())) {
            outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled",
                                       "Request processing disabled");
            return outcome;
        }
        SynthesizeSpeechOutcome tried = attempt(body, cancellation);
        outcome.result = std::move(tried.result);
        outcome.error = std::move(tried.error);
        outcome.attempts = attemptNumber;
        if (outcome.isSuccess() || !shouldRetry(*outcome.error, attemptNumber, hooks))
            return outcome;
        if (hooks.beforeRetry)
            hooks.beforeRetry(*outcome.error);
        // Throttled calls may go on past the last attempt; their pause stays that of the last.
        const int pauseAfter = std::min(attemptNumber, m_retry.maxAttempts());
        if (!waitBeforeRetry(m_retry.delayAfter(pauseAfter), cancellation)) {
            outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled",
                                       "Request processing disabled");
            return outcome;
        }
    }
}

bool PollyClient::shouldRetry(const PollyError& error, int attemptNumber, const AttemptHooks& hooks) const
{
    if (m_retry.shouldRetry(error, attemptNumber))
        return true;
    const bool throttled = PollyError::isThrottlingCode(error.code) || error.httpStatus == 429;
    return throttled && hooks.retryThrottled && hooks.retryThrottled();
}

SynthesizeSpeechOutcome PollyClient::attempt(const QByteArray& body, CancellationToken* cancellation)
{
    const QUrl url = speechUrl(m_configuration.endpoint);
    SigV4Request signing;
    signing.method = "POST";
    signing.path = url.path(QUrl::FullyDecoded).toUtf8();
    signing.headers = {{"Content-Type", "application/json"}, {"Host", hostHeader(url)}};
    signing.body = body;
    // Signed afresh for every attempt: the date is part of the signature.
    m_signer.sign(signing, m_credentials->accessKeyId(), m_credentials->secretAccessKey(),
                  QDateTime::currentDateTimeUtc(), {"content-type", "host"});

    HttpRequest http;
    http.method = signing.method;
    http.url = url;
    http.headers = signing.headers;
    http.body = body;
    HttpResponse response = m_transport->perform(http, m_enabled, cancellation);

    SynthesizeSpeechOutcome outcome;
    switch (response.failure) {
    case HttpResponse::Failure::None:
        break;
    case HttpResponse::Failure::Connection:
        outcome.error = localError(PollyError::Kind::Network, "NetworkError", response.errorMessage, true);
        return outcome;
    case HttpResponse::Failure::Aborted:
        outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled", response.errorMessage);
        return outcome;
    case HttpResponse::Failure::Fatal:
        outcome.error = localError(PollyError::Kind::Network, "NetworkError", response.errorMessage);
        return outcome;
    }
    if (response.status < 200 || response.status >= 300) {
        outcome.error = PollyError::fromResponse(response.status, response.headers, response.body);
        return outcome;
    }
    SynthesizeSpeechResult result;
    result.audioStream = std::move(response.body);
    result.contentType = response.header("Content-Type");
    result.requestCharacters = response.header("x-amzn-RequestCharacters").toInt();
    outcome.result = std::move(result);
    return outcome;
}
