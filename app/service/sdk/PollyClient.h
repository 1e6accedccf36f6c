#pragma once

#include "app/service/sdk/ClientConfiguration.h"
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
class CurlTransport;

struct SynthesizeSpeechOutcome {
    std::optional<SynthesizeSpeechResult> result; // set on success
    std::optional<PollyError> error;              // set on failure
    int attempts = 0;                             // requests actually sent or tried

    bool isSuccess() const { return result.has_value(); }
};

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

    // While switched off, the transfer in flight is aborted, a pause before a retry ends
    // at once, and every call fails without being sent, until switched on again.
    void enableRequestProcessing();
    void disableRequestProcessing();
    bool isRequestProcessingEnabled() const { return m_enabled; }

    const ClientConfiguration& configuration() const { return m_configuration; }

private:
    std::optional<PollyError> checkConfiguration() const;
    bool stopped(const CancellationToken* cancellation) const;
    SynthesizeSpeechOutcome attempt(const QByteArray& body, CancellationToken* cancellation);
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
