#pragma once

#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/LexiconTypes.h"
#include "app/service/sdk/PollyError.h"
#include "app/service/sdk/RetryStrategy.h"
#include "app/service/sdk/SigV4Signer.h"
#include "app/service/sdk/SynthesizeSpeechRequest.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AwsCredentials;
class CredentialsProvider;
class CancellationToken;

// How one call ended: its result, or why it failed.
template <typename Result>
struct PollyOutcome {
    std::optional<Result> result;    // set on success
    std::optional<PollyError> error; // set on failure
    int attempts = 0;                // requests actually sent or tried

    bool isSuccess() const { return result.has_value(); }
};

struct SynthesizeSpeechOutcome : PollyOutcome<SynthesizeSpeechResult> {};

// What a caller may do around each attempt of one call; either may be empty.
struct AttemptHooks {
    // Before every attempt, retries included (a rate limit takes its share here); false
    // ends the call as stopped without sending.
    std::function<bool()> beforeAttempt;
    // After a failed attempt that is going to be retried, before the pause.
    std::function<void(const PollyError&)> beforeRetry;
    // After a throttled attempt that the retry mode would not try again: true tries once
    // more. A caller whose other calls get through says so: the service is at its quota,
    // not refusing, and the call gets its turn once the rate has come down.
    std::function<bool()> retryThrottled;
};

// The Amazon Polly client: signs each attempt with the provider's credentials (fetched
// afresh for each, so credentials that expire are replaced in time), sends it over
// HTTPS, retries what the standard retry mode retries, and honours the request-processing
// switch and the cancellation token of each call. Calls block the calling thread; any
// thread may call, several at once.
class PollyClient {
public:
    explicit PollyClient(std::shared_ptr<CredentialsProvider> credentials,
                         ClientConfiguration configuration = ClientConfiguration::fromEnvironment());
    // Fixed credentials.
    explicit PollyClient(std::shared_ptr<const AwsCredentials> credentials,
                         ClientConfiguration configuration = ClientConfiguration::fromEnvironment());
    ~PollyClient();
    PollyClient(const PollyClient&) = delete;
    PollyClient& operator=(const PollyClient&) = delete;

    // A call with a token ends as soon as the token is cancelled (an Aborted failure), like
    // every call when processing is switched off; the token must outlive the call.
    SynthesizeSpeechOutcome synthesizeSpeech(const SynthesizeSpeechRequest& request,
                                             CancellationToken* cancellation = nullptr,
                                             const AttemptHooks& hooks = {});

    // The pronunciation lexicon operations, signed, retried and stopped like
    // synthesizeSpeech. PutLexicon stores (or replaces) the PLS content under the name.
    PollyOutcome<LexiconChangeResult> putLexicon(const QString& name, const QString& content,
                                                 CancellationToken* cancellation = nullptr,
                                                 const AttemptHooks& hooks = {});
    PollyOutcome<GetLexiconResult> getLexicon(const QString& name, CancellationToken* cancellation = nullptr,
                                              const AttemptHooks& hooks = {});
    // One page; `nextToken` from the page before, empty for the first.
    PollyOutcome<ListLexiconsResult> listLexicons(const QString& nextToken = {},
                                                  CancellationToken* cancellation = nullptr,
                                                  const AttemptHooks& hooks = {});
    PollyOutcome<LexiconChangeResult> deleteLexicon(const QString& name, CancellationToken* cancellation = nullptr,
                                                    const AttemptHooks& hooks = {});

    // While switched off, the transfer in flight is aborted, a pause before a retry ends
    // at once, and every call fails without being sent, until switched on again.
    void enableRequestProcessing();
    void disableRequestProcessing();
    bool isRequestProcessingEnabled() const { return m_enabled; }

    const ClientConfiguration& configuration() const { return m_configuration; }

private:
    // One call of the REST API as it goes out: method, path under the endpoint, query and body.
    struct ServiceCall {
        QByteArray method;
        QString path; // decoded, e.g. "/v1/speech"
        QByteArray query; // encoded, without '?'
        QByteArray body;
    };

    std::optional<PollyError> checkConfiguration() const;
    bool stopped(const CancellationToken* cancellation) const;
    // The call with its retries: the 2xx response, or the failure of the last attempt.
    PollyOutcome<HttpResponse> send(const ServiceCall& call, CancellationToken* cancellation,
                                    const AttemptHooks& hooks);
    PollyOutcome<HttpResponse> attempt(const ServiceCall& call, CancellationToken* cancellation);
    // A lexicon call whose answer is read by `read` (nullopt: not the service's answer).
    template <typename Result, typename Read>
    PollyOutcome<Result> lexiconCall(const ServiceCall& call, CancellationToken* cancellation,
                                     const AttemptHooks& hooks, Read read);
    bool shouldRetry(const PollyError& error, int attemptNumber, const AttemptHooks& hooks) const;
    // False when switched off or cancelled meanwhile.
    bool waitBeforeRetry(std::chrono::milliseconds delay, CancellationToken* cancellation);

    std::shared_ptr<CredentialsProvider> m_credentials;
    ClientConfiguration m_configuration;
    SigV4Signer m_signer;
    RetryStrategy m_retry;
    std::unique_ptr<CurlTransport> m_transport;
    std::atomic<bool> m_enabled{true};
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
};
