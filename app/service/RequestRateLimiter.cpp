#include "app/service/RequestRateLimiter.h"

#include "app/service/sdk/CancellationToken.h"
#include "app/service/sdk/PollyTypes.h"

#include <algorithm>
#include <thread>

RequestRateLimiter::RequestRateLimiter(const SynthesisSettings& settings)
{
    const SynthesisSettings valid = settings.clamped();
    const auto now = std::chrono::steady_clock::now();
    m_standard = Bucket{valid.standardRate, valid.standardRate, valid.standardBurst, valid.standardBurst, now};
    m_neural = Bucket{valid.neuralRate, valid.neuralRate, valid.neuralBurst, valid.neuralBurst, now};
}

RequestRateLimiter::Bucket& RequestRateLimiter::bucketFor(int engine)
{
    return engine == int(PollyEngine::Neural) ? m_neural : m_standard;
}

void RequestRateLimiter::refill(Bucket& bucket, std::chrono::steady_clock::time_point now)
{
    const double elapsed = std::chrono::duration<double>(now - bucket.refilled).count();
    bucket.tokens = std::min(bucket.burst, bucket.tokens + elapsed * bucket.rate);
    bucket.refilled = now;
}

void RequestRateLimiter::throttled(int engine)
{
    std::lock_guard lock(m_mutex);
    Bucket& bucket = bucketFor(engine);
    refill(bucket, std::chrono::steady_clock::now());
    bucket.rate = std::max(0.5, bucket.rate * 0.7);
    bucket.burst = 1;
    bucket.tokens = std::min(bucket.tokens, 0.0);
}

void RequestRateLimiter::succeeded(int engine)
{
    std::lock_guard lock(m_mutex);
    ++m_successes;
    Bucket& bucket = bucketFor(engine);
    refill(bucket, std::chrono::steady_clock::now());
    bucket.rate = std::min(bucket.maxRate, bucket.rate + bucket.maxRate / 20);
}

quint64 RequestRateLimiter::successes() const
{
    std::lock_guard lock(m_mutex);
    return m_successes;
}

// A caller takes its token at once, even when that leaves the bucket in debt, and waits
// until the debt is paid back: so callers keep the order in which they asked, and a caller
// that gives up (cancelled) leaves its token spent, which errs on the quota's side.
std::chrono::steady_clock::duration RequestRateLimiter::take(Bucket& bucket)
{
    refill(bucket, std::chrono::steady_clock::now());
    bucket.tokens -= 1;
    if (bucket.tokens >= 0)
        return {};
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(-bucket.tokens / bucket.rate));
}

bool RequestRateLimiter::acquire(int engine, CancellationToken* cancellation)
{
    std::chrono::steady_clock::duration wait;
    {
        std::lock_guard lock(m_mutex);
        wait = take(bucketFor(engine));
    }
    if (cancellation && cancellation->isCancelled())
        return false;
    if (wait <= std::chrono::steady_clock::duration::zero())
        return true;
    // Rounded up, so the caller never goes before its token is there.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
    if (!cancellation) {
        std::this_thread::sleep_for(milliseconds);
        return true;
    }
    return !cancellation->waitFor(milliseconds);
}
