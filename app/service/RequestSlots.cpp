/*
 * Counts the calls in flight under one mutex; acquire() sleeps on m_freed until release() makes
 * room or close() ends the wait.
 */
#include "app/service/RequestSlots.h"

#include <algorithm>

RequestSlots::RequestSlots(int limit) : m_limit(std::max(1, limit)) {}

bool RequestSlots::acquire()
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return m_closed || m_taken < m_limit; });
    if (m_closed)
        return false;
    ++m_taken;
    return true;
}

void RequestSlots::release()
{
    {
        std::lock_guard lock(m_mutex);
        --m_taken;
    }
    m_freed.notify_one();
}

void RequestSlots::lower()
{
    std::lock_guard lock(m_mutex);
    // Places already taken stay taken: lowering 8 to 4 with 8 out admits nobody until five are
    // released.
    m_limit = std::max(1, m_limit / 2);
}

void RequestSlots::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_freed.notify_all();
}

int RequestSlots::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}
