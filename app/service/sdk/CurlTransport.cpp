/*
 * Runs HTTP requests through libcurl on the calling thread and turns the outcome into an
 * HttpResponse. Each transfer takes a connection from the idle pool or makes one, drives it in a
 * poll loop that keeps checking the stop signals, and gives it back only after a complete
 * response. One mutex guards the idle and active connections of a transport; a second,
 * process-wide one guards libcurl's global state and the count of live transports.
 */
#include "app/service/sdk/CurlTransport.h"

#include "app/service/sdk/CancellationToken.h"

#include <curl/curl.h>

namespace {

// The longest a poll sleeps before the stop signals are looked at again, even if no wake-up
// arrives.
constexpr int kPollStepMs = 50;
constexpr std::size_t kMaxIdleConnections = 4;

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<HttpResponse*>(user)->body.append(data, qsizetype(size * count));
    // Returning fewer bytes than were handed over would make libcurl fail the transfer.
    return size * count;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* response = static_cast<HttpResponse*>(user);
    // libcurl hands over one header line at a time, line end included and without a terminating
    // zero. The blank line that closes the headers has no colon and is dropped below.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after "100 Continue", say) starts a new set of headers.
        response->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Only the first colon splits, so a value that contains colons stays whole.
        response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

HttpResponse::Failure classify(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpResponse::Failure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
        return HttpResponse::Failure::Connection;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpResponse::Failure::Aborted;
    // Certificate failures, malformed URLs and codes not listed above land here, so a code must be
    // added to the Connection group before it is retried.
    default:
        return HttpResponse::Failure::Fatal;
    }
}

} // namespace

// An absent header and one with an empty value both give an empty array.
QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// One easy handle in its own multi handle; the multi handle keeps the connection cache,
// so the pair is what gets reused.
struct CurlTransport::Connection {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    ~Connection()
    {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
};

namespace {
std::mutex globalMutex;
bool globalReady = false;
int liveTransports = 0;

// The caller must hold globalMutex. A failed set-up leaves the flag false, so the next call tries
// again.
void initLocked()
{
    if (!globalReady)
        globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}
} // namespace

void CurlTransport::globalInit()
{
    std::lock_guard lock(globalMutex);
    initLocked();
}

bool CurlTransport::globalCleanup()
{
    std::lock_guard lock(globalMutex);
    // Checked under the lock the constructor counts under, so no transport can appear between this
    // check and the cleanup.
    if (liveTransports > 0)
        return false;
    if (globalReady)
        curl_global_cleanup();
    globalReady = false;
    return true;
}

bool CurlTransport::isGloballySetUp()
{
    std::lock_guard lock(globalMutex);
    return globalReady;
}

CurlTransport::CurlTransport(int connectTimeoutMs, int requestTimeoutMs)
    : m_connectTimeoutMs(connectTimeoutMs), m_requestTimeoutMs(requestTimeoutMs)
{
    std::lock_guard lock(globalMutex);
    initLocked();
    ++liveTransports;
}

CurlTransport::~CurlTransport()
{
    // The idle connections' handles go before the count says the transport is gone.
    m_idle.clear();
    std::lock_guard lock(globalMutex);
    --liveTransports;
}

std::unique_ptr<CurlTransport::Connection> CurlTransport::takeConnection()
{
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            // The connection returned last is taken first, as it is the likeliest to be still open
            // on the server's side.
            connection = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!connection)
        connection = std::make_unique<Connection>();
    return connection;
}

void CurlTransport::returnConnection(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(m_mutex);
    // With four already idle, the connection is not stored and closes when the argument is
    // destroyed.
    if (m_idle.size() < kMaxIdleConnections)
        m_idle.push_back(std::move(connection));
}

void CurlTransport::wake()
{
    // perform() takes its connection out of m_active under this lock before freeing it, so the
    // pointers stay valid during the loop.
    std::lock_guard lock(m_mutex);
    for (Connection* connection : m_active)
        curl_multi_wakeup(connection->multi);
}

HttpResponse CurlTransport::perform(const HttpRequest& request, const std::atomic<bool>& enabled,
                                    CancellationToken* cancellation)
{
    const auto stopped = [&] { return !enabled || (cancellation && cancellation->isCancelled()); };
    HttpResponse response;
    if (stopped()) {
        response.failure = HttpResponse::Failure::Aborted;
        return response;
    }
    std::unique_ptr<Connection> connection = takeConnection();
    if (!connection->multi || !connection->easy) {
        response.failure = HttpResponse::Failure::Fatal;
        response.errorMessage = QStringLiteral("libcurl could not be initialised");
        return response;
    }
    CURL* easy = connection->easy;
    // Clears the options of the previous transfer, among them pointers to its response, but keeps
    // the open connections that make reuse worthwhile.
    curl_easy_reset(easy);

    const QByteArray url = request.url.toEncoded();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& header : request.headers)
        headers = curl_slist_append(headers, QByteArray(header.first + ": " + header.second).constData());
    // No "Expect: 100-continue" round trip, and no Accept header we did not sign.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept:");

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Any other scheme libcurl knows, such as file, fails instead of being fetched.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Transfers may run on several threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROXY, ""); // no proxy unless configured, as the SDK
    // A redirect comes back as an ordinary 3xx response. Following it would send a request signed
    // for one host to another.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    // A transfer that brings less than this for the whole request timeout has stalled, be it
    // silent or trickling: an answer of the service comes thousands of times faster.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    // libcurl takes whole seconds here, so the timeout is rounded up: 3000 ms gives 3, 3001 ms
    // gives 4. The minimum of 1 matters because 0 would switch the stall check off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (m_requestTimeoutMs + 999) / 1000)));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "vocalyne-pollysdk/1.0");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The explicit size lets the body hold zero bytes. libcurl keeps the body pointer without
        // copying, so request.body must stay unchanged until the transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
    } else if (request.method != "GET") {
        // Replaces only the method word. For a PUT, the body still travels through the POST
        // options set below.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (!request.body.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
        }
    }

    curl_multi_add_handle(connection->multi, easy);
    {
        std::lock_guard lock(m_mutex);
        m_active.insert(connection.get());
    }

    CURLcode result = CURLE_OK;
    bool aborted = false;
    {
        // A wake-up that comes between the check and the poll is kept by the multi handle
        // and ends the next poll at once.
        CURLM* multi = connection->multi;
        // Goes out of scope before the connection can be freed, so cancelling the token cannot
        // wake a multi handle that is gone.
        const CancellationToken::Registration wake(cancellation, [multi] { curl_multi_wakeup(multi); });
        for (;;) {
            if (stopped()) {
                aborted = true;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                // A failure of the multi handle itself is reported as a receive error, which
                // classify() counts as a connection failure worth another try.
                result = CURLE_RECV_ERROR;
                break;
            }
            // No transfer is running any more; how it ended is known only from the message queue.
            if (running == 0) {
                int queued = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &queued))
                    if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                        result = message->data.result;
                break;
            }
            // Returns early on socket activity or a wake-up, otherwise after the poll step.
            curl_multi_poll(multi, nullptr, 0, kPollStepMs, nullptr);
        }
    }

    {
        std::lock_guard lock(m_mutex);
        m_active.erase(connection.get());
    }
    curl_multi_remove_handle(connection->multi, easy);
    // The buffer and the header list end with this call while the easy handle may return to the
    // pool, so it must not keep pointers to them. The list is freed only once the handle has let
    // go of it.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    if (aborted) {
        // Headers and body received so far are thrown away, so a caller never sees part of an
        // answer.
        response = HttpResponse();
        response.failure = HttpResponse::Failure::Aborted;
        response.errorMessage = QStringLiteral("Request processing disabled");
        return response; // the half-done connection is dropped with its handle
    }
    response.failure = classify(result);
    // The connection is not given back on failure, so the next attempt does not inherit a broken
    // one.
    if (response.failure != HttpResponse::Failure::None) {
        response.errorMessage = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        // A transfer can break after a 200 status line; clearing status and body keeps it from
        // passing for an answer.
        response.status = 0;
        response.body.clear();
        return response;
    }
    long status = 0;
    // Must come before returnConnection(), after which another thread may already be resetting
    // this handle.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    returnConnection(std::move(connection));
    return response;
}
