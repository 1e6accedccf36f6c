/*
 * Decides whether a failed attempt gets another one and draws the jittered pause that comes before
 * it.
 */
#include "app/service/sdk/RetryStrategy.h"

#include "app/service/sdk/PollyError.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

bool RetryStrategy::shouldRetry(const PollyError& error, int attempt) const
{
    return attempt < m_maxAttempts && error.retryable;
}

std::chrono::milliseconds RetryStrategy::delayFor(int attempt, double random01)
{
    // Attempt 3 with random01 0.5 gives 0.5 x 4 = 2 s; the cap applies after the jitter.
    const double seconds = std::min(20.0, random01 * std::ldexp(1.0, std::max(0, attempt - 1)));
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

std::chrono::milliseconds RetryStrategy::delayAfter(int attempt) const
{
    return delayFor(attempt, QRandomGenerator::global()->generateDouble());
}
