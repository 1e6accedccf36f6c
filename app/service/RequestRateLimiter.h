#pragma once

#include "app/service/SynthesisSettings.h"

#include <QtGlobal>
#include <chrono>
#include <mutex>

class CancellationToken;

// The service's quota as a token bucket per engine: each call takes one token, tokens
// come back at the engine's rate up to its burst. Shared by both passes of a build, so
// together they stay under the quota. Like the AWS SDKs' adaptive retry mode, it slows down
// when the service throttles and speeds up again, to the configured rate, as calls get
// through. Any thread; callers are served in the order they ask.
class RequestRateLimiter {
public:
    explicit RequestRateLimiter(const SynthesisSettings& settings);
    RequestRateLimiter(const RequestRateLimiter&) = delete;
    RequestRateLimiter& operator=(const RequestRateLimiter&) = delete;

    // Takes one call's token for the engine (2 neural, any other code standard), waiting
    // until it is there; false when the token is cancelled first.
    bool acquire(int engine, CancellationToken* cancellation);
    // The service refused a call of the engine for its rate: the rate drops by 30% (to one
    // call in two seconds at least) and no burst is sent from then on.
    void throttled(int engine);
    // A call of the engine got through: the rate climbs back by a twentieth of its own.
    void succeeded(int engine);
    // The calls that got through so far, of any engine.
    quint64 successes() const;

private:
    struct Bucket {
        double rate = 1;   // tokens a second
        double maxRate = 1; // the configured rate, which throttling only lowers for a while
        double burst = 1;  // the most it holds
        double tokens = 0; // below zero: owed to callers already waiting
        std::chrono::steady_clock::time_point refilled;
    };

    // How long the caller waits for the token it has just taken.
    std::chrono::steady_clock::duration take(Bucket& bucket);

    Bucket& bucketFor(int engine);
    // Credits the tokens that came back since the bucket was last refilled.
    static void refill(Bucket& bucket, std::chrono::steady_clock::time_point now);

    mutable std::mutex m_mutex;
    quint64 m_successes = 0;
    Bucket m_standard;
    Bucket m_neural;
};
