/*
 * Sends the speech and lexicon calls to the service, signed and with retries. Each public call
 * describes itself as a ServiceCall and goes through send(), which checks the configuration and
 * loops over attempt(); one attempt fetches credentials, signs, transfers and sorts the answer
 * into a result or an error. The client-wide switch and the call's own token are checked before
 * each attempt, during the transfer and during the pause between attempts. What comes back is
 * mapped to the call's result type after the loop.
 */
#include "app/service/sdk/PollyClient.h"

#include "app/service/sdk/AwsCredentials.h"
#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/StaticCredentialsProvider.h"

#include <QDateTime>
#include <algorithm>

namespace {

// For errors that arise on this side instead of in a service reply. They count as not retryable
// unless the caller says otherwise.
PollyError localError(PollyError::Kind kind, const QString& code, const QString& message, bool retryable = false)
{
    PollyError error;
    error.kind = kind;
    error.code = code;
    error.message = message;
    error.retryable = retryable;
    return error;
}

// The endpoint with the call's path after its own, and the call's query.
QUrl callUrl(QUrl endpoint, const QString& callPath, const QByteArray& query)
{
    // Trailing slashes go first, so a base path of "/base/" with "/v1/speech" gives
    // "/base/v1/speech" and not a double slash.
    QString path = endpoint.path();
    while (path.endsWith('/'))
        path.chop(1);
    endpoint.setPath(path + callPath);
    // A null string removes the query, while an empty one would leave a bare "?". The query
    // arrives already percent-encoded, hence the strict mode.
    endpoint.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(query), QUrl::StrictMode);
    endpoint.setFragment(QString());
    return endpoint;
}

// A lexicon's path; the name is one encoded segment whatever it holds.
QString lexiconPath(const QString& name)
{
    return QStringLiteral("/v1/lexicons/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

PollyError unreadableAnswer()
{
    return localError(PollyError::Kind::Service, "InvalidResponse", "The service's answer could not be read");
}

} // namespace

PollyClient::PollyClient(std::shared_ptr<const AwsCredentials> credentials, ClientConfiguration configuration)
    : PollyClient(std::make_shared<StaticCredentialsProvider>(std::move(credentials), QString()), std::move(configuration))
{
}

// The signer, retry policy and transport read m_configuration because the parameter has been moved
// from by then. The class must therefore declare m_configuration before them, as members are
// initialised in declaration order.
PollyClient::PollyClient(std::shared_ptr<CredentialsProvider> credentials, ClientConfiguration configuration)
    : m_credentials(std::move(credentials))
    , m_configuration(std::move(configuration))
    , m_signer(m_configuration.region.toUtf8(), "polly")
    , m_retry(m_configuration.maxAttempts)
    , m_transport(std::make_unique<CurlTransport>(m_configuration.connectTimeoutMs, m_configuration.requestTimeoutMs))
{
}

// Defined here, where CurlTransport is a complete type, as unique_ptr needs to delete it.
PollyClient::~PollyClient() = default;

void PollyClient::enableRequestProcessing()
{
    m_enabled = true;
}

void PollyClient::disableRequestProcessing()
{
    {
        // The flag changes under the lock of the retry wait. Otherwise a thread that had just
        // found it true could fall asleep after the notification and sit out its whole pause.
        std::lock_guard lock(m_waitMutex);
        m_enabled = false;
    }
    m_waitCondition.notify_all();
    // The condition variable reaches calls pausing between attempts; this reaches those in the
    // middle of a transfer.
    m_transport->wake();
}

// A null token is allowed; the client's switch alone decides then.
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
    // Taken after the registration and so released before it ends. The waker runs under the
    // token's lock and then takes this one, so ending the registration while still holding this
    // lock could deadlock.
    std::unique_lock lock(m_waitMutex);
    // wait_for gives the predicate's value, so the result is true when the pause ran its full
    // length and false when a stop signal came, even one set before the wait began.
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
    PollyOutcome<HttpResponse> sent = send({"POST", "/v1/speech", {}, request.toJson()}, cancellation, hooks);
    SynthesizeSpeechOutcome outcome;
    outcome.error = std::move(sent.error);
    outcome.attempts = sent.attempts;
    if (sent.result) {
        SynthesizeSpeechResult result;
        result.contentType = sent.result->header("Content-Type");
        // A missing or unreadable header counts as 0 characters and does not fail the call.
        result.requestCharacters = sent.result->header("x-amzn-RequestCharacters").toInt();
        result.audioStream = std::move(sent.result->body);
        outcome.result = std::move(result);
    }
    return outcome;
}

// Sends the call and lets read turn the body of a successful reply into the result. When read
// gives nullopt, the success becomes an InvalidResponse error; this happens after the retry loop,
// so the call is not sent again.
template <typename Result, typename Read>
PollyOutcome<Result> PollyClient::lexiconCall(const ServiceCall& call, CancellationToken* cancellation,
                                              const AttemptHooks& hooks, Read read)
{
    PollyOutcome<HttpResponse> sent = send(call, cancellation, hooks);
    PollyOutcome<Result> outcome;
    outcome.error = std::move(sent.error);
    outcome.attempts = sent.attempts;
    if (sent.result) {
        outcome.result = read(sent.result->body);
        if (!outcome.result)
            outcome.error = unreadableAnswer();
    }
    return outcome;
}

PollyOutcome<LexiconChangeResult> PollyClient::putLexicon(const QString& name, const QString& content,
                                                          CancellationToken* cancellation, const AttemptHooks& hooks)
{
    // PLS content is XML with quotes of its own, which would break the JSON if it were inserted
    // raw.
    const QByteArray body = "{\"Content\":" + SynthesizeSpeechRequest::jsonString(content) + '}';
    // The body of the reply is ignored: a 2xx status is all the success there is.
    return lexiconCall<LexiconChangeResult>({"PUT", lexiconPath(name), {}, body}, cancellation, hooks,
                                            [](const QByteArray&) { return LexiconChangeResult(); });
}

PollyOutcome<GetLexiconResult> PollyClient::getLexicon(const QString& name, CancellationToken* cancellation,
                                                       const AttemptHooks& hooks)
{
    return lexiconCall<GetLexiconResult>({"GET", lexiconPath(name), {}, {}}, cancellation, hooks,
                                         GetLexiconResult::fromJson);
}

PollyOutcome<ListLexiconsResult> PollyClient::listLexicons(const QString& nextToken, CancellationToken* cancellation,
                                                           const AttemptHooks& hooks)
{
    // A token may hold characters with a meaning in a query: "a+b=" becomes NextToken=a%2Bb%3D.
    // The same bytes go into the URL and into the signature.
    const QByteArray query = nextToken.isEmpty() ? QByteArray() : "NextToken=" + QUrl::toPercentEncoding(nextToken);
    return lexiconCall<ListLexiconsResult>({"GET", "/v1/lexicons", query, {}}, cancellation, hooks,
                                           ListLexiconsResult::fromJson);
}

PollyOutcome<LexiconChangeResult> PollyClient::deleteLexicon(const QString& name, CancellationToken* cancellation,
                                                             const AttemptHooks& hooks)
{
    return lexiconCall<LexiconChangeResult>({"DELETE", lexiconPath(name), {}, {}}, cancellation, hooks,
                                            [](const QByteArray&) { return LexiconChangeResult(); });
}

// The loop has no limit of its own. It ends with a success, an error that shouldRetry() turns
// down, or a stop signal. The attempts count covers the tries made, so it stays 0 when the
// configuration is refused or the call is stopped before the first one.
PollyOutcome<HttpResponse> PollyClient::send(const ServiceCall& call, CancellationToken* cancellation,
                                             const AttemptHooks& hooks)
{
    PollyOutcome<HttpResponse> outcome;
    if (std::optional<PollyError> error = checkConfiguration()) {
        outcome.error = error;
        return outcome;
    }
    for (int attemptNumber = 1;; ++attemptNumber) {
        // The hook is asked before each attempt, retries included, and a false from it ends the
        // call just as the switch or the token does.
        if (stopped(cancellation) || (hooks.beforeAttempt && !hooks.beforeAttempt())) {
            outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled",
                                       "Request processing disabled");
            return outcome;
        }
        PollyOutcome<HttpResponse> tried = attempt(call, cancellation);
        outcome.result = std::move(tried.result);
        outcome.error = std::move(tried.error);
        outcome.attempts = attemptNumber;
        // Reading the error relies on attempt() setting one whenever it gives no result.
        if (outcome.isSuccess() || !shouldRetry(*outcome.error, attemptNumber, hooks))
            return outcome;
        if (hooks.beforeRetry)
            hooks.beforeRetry(*outcome.error);
        // Throttled calls may go on past the last attempt; their pause stays that of the last.
        const int pauseAfter = std::min(attemptNumber, m_retry.maxAttempts());
        // With a maximum of 3 attempts, the pause after the fifth is delayAfter(3). A stop during
        // the pause replaces the error of the last attempt with Aborted.
        if (!waitBeforeRetry(m_retry.delayAfter(pauseAfter), cancellation)) {
            outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled",
                                       "Request processing disabled");
            return outcome;
        }
    }
}

// The retry policy decides first. The hook is asked only about throttling that the policy has
// given up on, and without a hook the answer is no.
bool PollyClient::shouldRetry(const PollyError& error, int attemptNumber, const AttemptHooks& hooks) const
{
    if (m_retry.shouldRetry(error, attemptNumber))
        return true;
    const bool throttled = PollyError::isThrottlingCode(error.code) || error.httpStatus == 429;
    return throttled && hooks.retryThrottled && hooks.retryThrottled();
}

// Makes one try and sets either a result or an error on each path, which send() depends on.
PollyOutcome<HttpResponse> PollyClient::attempt(const ServiceCall& call, CancellationToken* cancellation)
{
    PollyOutcome<HttpResponse> outcome;
    // Fetched for each attempt, so a retry signs with what the provider gives at that moment.
    const CredentialsOutcome credentials = m_credentials->fetch();
    if (!credentials.isSuccess()) {
        // Nothing is sent without credentials; trying again cannot find them.
        outcome.error = localError(PollyError::Kind::Configuration, "CredentialsUnavailable", credentials.error);
        return outcome;
    }
    const QUrl url = callUrl(m_configuration.endpoint, call.path, call.query);
    SigV4Request signing;
    signing.method = call.method;
    signing.path = url.path(QUrl::FullyDecoded).toUtf8();
    signing.query = call.query;
    // The Host value is set explicitly because it is signed, and the transport must send the very
    // same text.
    signing.headers = {{"Content-Type", "application/json"}, {"Host", SigV4Signer::hostHeader(url)}};
    signing.body = call.body;
    // Signed afresh for every attempt: the date is part of the signature.
    const AwsCredentials& signingCredentials = *credentials.credentials;
    m_signer.sign(signing, signingCredentials.accessKeyId(), signingCredentials.secretAccessKey(),
                  QDateTime::currentDateTimeUtc(), {"content-type", "host"}, signingCredentials.sessionToken());

    HttpRequest http;
    http.method = signing.method;
    http.url = url;
    // Copied after sign(), so that the headers it adds to the request go out too.
    http.headers = signing.headers;
    http.body = call.body;
    // The switch is passed by reference, so turning it off stops a transfer already under way.
    HttpResponse response = m_transport->perform(http, m_enabled, cancellation);

    switch (response.failure) {
    case HttpResponse::Failure::None:
        break;
    case HttpResponse::Failure::Connection:
        // The one local error marked retryable; a Fatal failure below carries the same code
        // without the mark.
        outcome.error = localError(PollyError::Kind::Network, "NetworkError", response.errorMessage, true);
        return outcome;
    case HttpResponse::Failure::Aborted:
        outcome.error = localError(PollyError::Kind::Aborted, "RequestProcessingDisabled", response.errorMessage);
        return outcome;
    case HttpResponse::Failure::Fatal:
        outcome.error = localError(PollyError::Kind::Network, "NetworkError", response.errorMessage);
        return outcome;
    }
    // A 3xx reply is an error as well, since the transport does not follow redirects.
    if (response.status < 200 || response.status >= 300) {
        outcome.error = PollyError::fromResponse(response.status, response.headers, response.body);
        return outcome;
    }
    outcome.result = std::move(response);
    return outcome;
}
