#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The stop signal of one run of calls (a synthesis pass): once cancelled, the call in
// flight with it ends at once and every later call with it fails without being sent.
// Other calls on the same client go on. Cancelling is final, from any thread.
class CancellationToken {
public:
    CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Waits for `delay` or until cancelled, whichever comes first; true when cancelled.
    bool waitFor(std::chrono::milliseconds delay);

    // Whoever blocks on something else while working for the token (a transfer polling its
    // sockets) registers how to be woken; cancel() runs the wakers registered at that time,
    // under the token's lock, so a waker is never run after its Registration has gone.
    class Registration {
    public:
        Registration(CancellationToken* token, std::function<void()> wake);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        CancellationToken* m_token;
        std::uint64_t m_id = 0;
    };

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::function<void()>> m_wakers;
    std::uint64_t m_nextId = 1;
};
