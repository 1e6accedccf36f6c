#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

// An HTTP server that hostile clients cannot take over. At most `connections` are served
// at once and as many again wait for a turn; any connection beyond those is answered 503
// and closed at once. A request must arrive whole within the deadline, counted from when
// its first byte is awaited, and its answer must be taken within as long again: a client
// that trickles (each byte within the read timeout) loses its connection, and frees its
// place, when the deadline passes.
class BoundedHttpServer : public httplib::Server {
public:
    struct Limits {
        size_t connections = 64;
        std::chrono::milliseconds requestDeadline{30000};
    };

    BoundedHttpServer() : BoundedHttpServer(Limits()) {}
    explicit BoundedHttpServer(Limits limits);

private:
    class Queue;
    class DeadlineStream;

    bool process_and_close_socket(socket_t sock) override;
    // Whether the next request of a kept connection begins before the keep-alive time ends.
    bool nextRequestArrives(socket_t sock) const;

    Limits m_limits;
};
