#pragma once

#include "app/service/sdk/PollyClient.h"
#include "app/service/sdk/PollyError.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class CancellationToken;
class LexiconParts;

// A build's lexicons put into the account before its first request, once for both passes.
// A lexicon's name comes from its content, so one the account already holds is the same
// and is not sent again: the account's lexicons are listed first, and only the parts it
// lacks are put, in order. Any thread.
class LexiconUpload {
public:
    explicit LexiconUpload(std::shared_ptr<const LexiconParts> parts);

    // The first caller lists and puts with its client and token; the others wait for its
    // outcome. None when the account holds every part. A refusal of the content comes back
    // with the service's code and a message that names the entry concerned; a lexicon that
    // cannot be sent at all fails with "LexiconNotSendable" before any call.
    std::optional<PollyError> ensure(PollyClient& client, CancellationToken* cancellation);

    // A SynthesizeSpeech call that names the lexicons. The service's lexicon operations are
    // eventually consistent: when this upload has just put a lexicon and the call finds one
    // missing, it is tried again each second for up to `settleSeconds`.
    SynthesizeSpeechOutcome synthesize(PollyClient& client, const SynthesizeSpeechRequest& request,
                                       CancellationToken* cancellation, const AttemptHooks& hooks = {}) const;
    static constexpr int settleSeconds = 10;

    // Whether the service's error code refuses a lexicon's content or the account's room for it.
    static bool isRefusal(const QString& code);
    // Hooks for a lexicon call: the four operations share a quota of 2 calls a second, so a
    // throttled call gets `throttledRetries` tries more than others, counted in `extraTries`.
    static AttemptHooks patientHooks(int& extraTries);
    static constexpr int throttledRetries = 10;

private:
    std::optional<PollyError> upload(PollyClient& client, CancellationToken* cancellation);

    std::shared_ptr<const LexiconParts> m_parts;
    std::mutex m_mutex;
    std::condition_variable m_done;
    enum class State { Waiting, Running, Done } m_state = State::Waiting;
    std::optional<PollyError> m_outcome;
    std::atomic<bool> m_put{false}; // a lexicon was put, so the service may not know it yet
};
