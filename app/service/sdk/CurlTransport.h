#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CancellationToken;

struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent exactly as given, Host included
    QByteArray body;
};

struct HttpResponse {
    enum class Failure {
        None,       // a complete response arrived, whatever its status
        Connection, // refused, reset, unreachable, timed out: worth another try
        Aborted,    // the caller's switch went off, or its token was cancelled, during the transfer
        Fatal,      // TLS verification, bad URL and the like: trying again cannot help
    };

    Failure failure = Failure::None;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // of the final response only
    QByteArray body;
    QString errorMessage; // for failures: libcurl's description

    QByteArray header(const QByteArray& name) const; // first of that name, case-insensitive
};

// HTTP(S) over libcurl with TLS peer and host verification. Transfers run on the calling
// thread through a multi handle that is polled in short steps, so a transfer notices the
// caller's switch going off (wake()) or its own token being cancelled at once and stops.
// Idle connections are kept for reuse; several threads may transfer at the same time.
class CurlTransport {
public:
    CurlTransport(int connectTimeoutMs, int requestTimeoutMs);
    ~CurlTransport();
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    // Runs the request while `enabled` stays true and `cancellation` (if any) is not cancelled.
    HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& enabled,
                         CancellationToken* cancellation = nullptr);

    // Interrupts the waits of all running transfers so they look at their switch now.
    void wake();

    // libcurl's process-wide set-up and tear-down; init is safe to call again. Cleanup
    // happens only when no transport is left, since every transport holds libcurl handles;
    // false when transports still live and libcurl stays set up for them.
    static void globalInit();
    static bool globalCleanup();
    static bool isGloballySetUp();

private:
    struct Connection;
    std::unique_ptr<Connection> takeConnection();
    void returnConnection(std::unique_ptr<Connection> connection);

    int m_connectTimeoutMs;
    int m_requestTimeoutMs;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::set<Connection*> m_active;
};
