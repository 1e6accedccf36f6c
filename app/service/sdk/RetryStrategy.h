#pragma once

#include <chrono>

struct PollyError;

// The AWS SDKs' "standard" retry mode: a few attempts, retrying only what may succeed
// on a second try, with a full-jitter exponential pause between attempts.
class RetryStrategy {
public:
    explicit RetryStrategy(int maxAttempts = 3) : m_maxAttempts(maxAttempts) {}

    int maxAttempts() const { return m_maxAttempts; }

    // Whether to try again after `attempt` (1-based) failed with `error`.
    bool shouldRetry(const PollyError& error, int attempt) const;

    // The pause after `attempt` failed: random in [0, 1) x 2^(attempt-1) seconds, at most 20 s.
    std::chrono::milliseconds delayAfter(int attempt) const;
    static std::chrono::milliseconds delayFor(int attempt, double random01);

private:
    int m_maxAttempts;
};
