/*
 * Wakes waiting threads on cancellation, both those in waitFor and those blocked elsewhere that
 * registered a wake function.
 */
#include "app/service/sdk/CancellationToken.h"

void CancellationToken::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled.exchange(true))
        return;
    // Runs under the mutex, so a wake function must not call back into the token or destroy a
    // Registration. In return, once ~Registration has finished, its function is neither running
    // nor called again.
    for (const auto& [id, wake] : m_wakers)
        wake();
    m_changed.notify_all();
}

bool CancellationToken::waitFor(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    // True when cancelled, at once if that happened earlier; false when the delay ran out.
    return m_changed.wait_for(lock, delay, [this] { return m_cancelled.load(); });
}

CancellationToken::Registration::Registration(CancellationToken* token, std::function<void()> wake)
    : m_token(token)
{
    if (!m_token)
        return;
    std::lock_guard lock(m_token->m_mutex);
    m_id = m_token->m_nextId++;
    m_token->m_wakers.emplace(m_id, std::move(wake));
}

CancellationToken::Registration::~Registration()
{
    if (!m_token)
        return;
    std::lock_guard lock(m_token->m_mutex);
    m_token->m_wakers.erase(m_id);
}
