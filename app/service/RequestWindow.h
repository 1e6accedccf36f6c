#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Which request of a pass may start: the pass sends nothing past its oldest unfinished
// request plus width − 1, so while that request waits between its retries no more than the
// window is sent (and billed) behind it. The window moves only when its first request is
// done. The width is read at every start, so it follows a limit that drops while the pass
// runs. Closing it (the pass stopped or failed) sends every waiter away. Any thread.
class RequestWindow {
public:
    RequestWindow(size_t count, std::function<int()> width);
    RequestWindow(const RequestWindow&) = delete;
    RequestWindow& operator=(const RequestWindow&) = delete;

    // The next request to start, once the window reaches it; none when every request has
    // started or the window is closed.
    std::optional<size_t> take();
    // Request `index` is done (answered, or failed for good).
    void finish(size_t index);
    void close();

private:
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::function<int()> m_width;
    std::vector<bool> m_done;
    size_t m_next = 0;
    size_t m_oldest = 0; // the first request not done
    bool m_closed = false;
};
