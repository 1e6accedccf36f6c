/*
 * Hands out indexes in order, holding take() back until finish() moves m_oldest far enough or
 * close() ends the wait.
 */
#include "app/service/RequestWindow.h"

#include <algorithm>

RequestWindow::RequestWindow(size_t count, std::function<int()> width) : m_width(std::move(width)), m_done(count) {}

std::optional<size_t> RequestWindow::take()
{
    std::unique_lock lock(m_mutex);
    m_moved.wait(lock, [this] {
        return m_closed || m_next >= m_done.size() || m_next < m_oldest + size_t(std::max(1, m_width()));
    });
    if (m_closed || m_next >= m_done.size())
        return std::nullopt;
    return m_next++;
}

void RequestWindow::finish(size_t index)
{
    {
        std::lock_guard lock(m_mutex);
        m_done[index] = true;
        // With width 3 and request 0 unfinished, finishing 1 and 2 still leaves 3 waiting;
        // finishing 0 then carries m_oldest straight to 3.
        while (m_oldest < m_done.size() && m_done[m_oldest])
            ++m_oldest;
    }
    m_moved.notify_all();
}

void RequestWindow::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_moved.notify_all();
}
