#include "tools/polly-local/BoundedHttpServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while it turns a connection away.
thread_local bool t_refusing = false;

void refuse(socket_t sock)
{
    static const std::string body = R"({"message":"Too many connections; try again later."})";
    static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                      "Connection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// Waits until the socket is ready for `events`, at most `timeout` (none when not positive).
bool ready(socket_t sock, short events, std::chrono::milliseconds timeout)
{
    if (timeout.count() <= 0)
        return false;
    pollfd entry{sock, events, 0};
    int result = 0;
    do {
        result = ::poll(&entry, 1, int(timeout.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    }
    ip = text;
}

} // namespace

// The library's thread pool, bounded: a connection that finds every place served and
// every waiting place taken is turned away on the accepting thread.
class BoundedHttpServer::Queue : public httplib::TaskQueue {
public:
    explicit Queue(size_t threads) : m_pool(threads), m_capacity(2 * threads) {}

    void enqueue(std::function<void()> serve) override
    {
        if (m_pending.fetch_add(1) >= m_capacity) {
            --m_pending;
            t_refusing = true;
            serve();
            t_refusing = false;
            return;
        }
        m_pool.enqueue([this, serve = std::move(serve)] {
            serve();
            --m_pending;
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    const size_t m_capacity;
    std::atomic<size_t> m_pending{0};
};

// One request's traffic on a connection: reads wait no longer than the read timeout, and
// all the reads together no longer than the deadline; the writes likewise, counted from the
// first. Reads are buffered, since the request head is read a byte at a time.
class BoundedHttpServer::DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::chrono::milliseconds ioTimeout, std::chrono::milliseconds deadline)
        : m_socket(sock)
        , m_ioTimeout(ioTimeout)
        , m_deadline(deadline)
        , m_readUntil(Clock::now() + deadline)
    {
    }

    bool is_readable() const override { return ready(m_socket, POLLIN, waitFor(m_readUntil)); }
    bool is_writable() const override
    {
        if (!m_writeUntil)
            m_writeUntil = Clock::now() + m_deadline;
        return ready(m_socket, POLLOUT, waitFor(*m_writeUntil));
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_start == m_end) {
            if (!is_readable())
                return -1;
            const ssize_t got = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
            if (got <= 0)
                return got;
            m_start = 0;
            m_end = size_t(got);
        }
        const size_t n = std::min(size, m_end - m_start);
        std::copy_n(m_buffer + m_start, n, ptr);
        m_start += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_socket, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, ip, port);
    }
    socket_t socket() const override { return m_socket; }

private:
    std::chrono::milliseconds waitFor(Clock::time_point until) const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        return std::min(m_ioTimeout, left);
    }

    socket_t m_socket;
    std::chrono::milliseconds m_ioTimeout;
    std::chrono::milliseconds m_deadline;
    Clock::time_point m_readUntil;
    mutable std::optional<Clock::time_point> m_writeUntil;
    char m_buffer[4096];
    size_t m_start = 0;
    size_t m_end = 0;
};

BoundedHttpServer::BoundedHttpServer(Limits limits)
    : m_limits(limits)
{
    new_task_queue = [this] { return new Queue(m_limits.connections); };
}

bool BoundedHttpServer::nextRequestArrives(socket_t sock) const
{
    const Clock::time_point until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    // In short steps, so a server that stops does not wait on idle connections.
    while (svr_sock_ != INVALID_SOCKET) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        if (ready(sock, POLLIN, std::min(left, std::chrono::milliseconds(100))))
            return true;
    }
    return false;
}

// The library's own keep-alive loop, with each request read and answered through a stream
// that keeps the deadline.
bool BoundedHttpServer::process_and_close_socket(socket_t sock)
{
    if (t_refusing) {
        refuse(sock);
        return false;
    }
    const auto ioTimeout = std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
    bool served = false;
    for (size_t left = keep_alive_max_count_; left > 0 && nextRequestArrives(sock); --left) {
        DeadlineStream stream(sock, std::chrono::duration_cast<std::chrono::milliseconds>(ioTimeout),
                              m_limits.requestDeadline);
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (!served || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}
