#pragma once

#include "app/service/SynthesisSettings.h"

#include <chrono>
#include <mutex>

class CancellationToken;

// The service's quota as a token bucket per engine: each call takes one token, tokens
// come back at the engine's rate up to its burst. Shared by both passes of a build, so
// together they stay under the quota. Any thread; callers are served in the order they ask.
class RequestRateLimiter {
public:
    explicit RequestRateLimiter(const SynthesisSettings& settings);
    RequestRateLimiter(const RequestRateLimiter&) = delete;
    RequestRateLimiter& operator=(const RequestRateLimiter&) = delete;

    // Takes one call's token for the engine (2 neural, any other code standard), waiting
    // until it is there; false when the token is cancelled first.
    bool acquire(int engine, CancellationToken* cancellation);

private:
    struct Bucket {
        double rate = 1;   // tokens a second
        double burst = 1;  // the most it holds
        double tokens = 0; // below zero: owed to callers already waiting
        std::chrono::steady_clock::time_point refilled;
    };

    // How long the caller waits for the token it has just taken.
    std::chrono::steady_clock::duration take(Bucket& bucket);

    std::mutex m_mutex;
    Bucket m_standard;
    Bucket m_neural;
};
