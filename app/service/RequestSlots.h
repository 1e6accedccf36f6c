#pragma once

#include <condition_variable>
#include <mutex>

// The places for the calls a pass has in flight: at most limit() at a time. The limit only
// goes down (a pass the service throttles sends fewer at once for the rest of its run), and
// closing the slots (the pass stopped or failed) sends every waiter away empty-handed.
// Any thread.
class RequestSlots {
public:
    explicit RequestSlots(int limit);
    RequestSlots(const RequestSlots&) = delete;
    RequestSlots& operator=(const RequestSlots&) = delete;

    // Waits for a free place and takes it; false once closed.
    bool acquire();
    void release();
    // Halves the limit, down to one.
    void lower();
    void close();
    int limit() const;

    // A place held for one call; releases it when it goes.
    class Slot {
    public:
        explicit Slot(RequestSlots& places) : m_places(places), m_held(places.acquire()) {}
        ~Slot()
        {
            if (m_held)
                m_places.release();
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        explicit operator bool() const { return m_held; }

    private:
        RequestSlots& m_places;
        bool m_held;
    };

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_limit;
    int m_taken = 0;
    bool m_closed = false;
};
