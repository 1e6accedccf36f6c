/*
 * Routes HTTP requests to speech synthesis, the lexicon store and the fault plan, and shapes the
 * results into the service's answers. Speech and lexicon calls must pass the authenticator, then
 * the fault plan may still refuse them, and only a call left without an error reaches the engine
 * or the store. The access key id in the signature doubles as the account whose lexicons are used.
 * One ServiceError carries whatever stopped a call to both the answer and the log line. The
 * control routes ask for a loopback client instead of a signature. Handlers run on several server
 * threads at once.
 */
#include "tools/polly-local/PollyLocalServer.h"

#include "tools/polly-local/SpeechMarks.h"
#include "tools/polly-local/SynthesisRequest.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Where an error code lives in the service's own namespace (the part clients cut off).
const char* errorNamespace(const QByteArray& code)
{
    static const QList<QByteArray> frontDoor = {"UnrecognizedClientException", "InvalidSignatureException",
                                                "IncompleteSignatureException",
                                                "MissingAuthenticationTokenException", "ThrottlingException"};
    return frontDoor.contains(code) ? "http://internal.amazon.com/coral/com.amazon.coral.service/"
                                    : "http://internal.amazon.com/coral/com.amazonaws.tts.v1/";
}

// The length is passed explicitly because PCM audio contains zero bytes, at which a plain C string
// would end.
std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void sendJson(httplib::Response& response, int status, std::string body)
{
    response.status = status;
    response.set_content(std::move(body), "application/json");
}

void sendJson(httplib::Response& response, int status, const QJsonObject& body)
{
    sendJson(response, status, toStd(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// The client gets the code and the message; error.detail is left for the log.
void sendError(httplib::Response& response, const ServiceError& error)
{
    response.set_header("x-amzn-ErrorType", toStd(error.code + ':' + errorNamespace(error.code)));
    sendJson(response, error.status, QJsonObject{{"message", error.message}});
}

} // namespace

SigV4Request PollyLocalServer::signedView(const httplib::Request& request)
{
    SigV4Request view;
    view.method = QByteArray::fromStdString(request.method);
    view.path = QByteArray::fromStdString(request.path);
    // The query is cut from the raw target, so its percent escapes stay as the client sent them:
    // `/v1/lexicons?NextToken=a%2Fb` gives `NextToken=a%2Fb`.
    const size_t question = request.target.find('?');
    if (question != std::string::npos)
        view.query = QByteArray::fromStdString(request.target.substr(question + 1));
    // A repeated header keeps one entry for each time it was sent, which lets the authenticator
    // count them and refuse doubles.
    for (const auto& [name, value] : request.headers)
        view.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    view.body = QByteArray::fromStdString(request.body);
    return view;
}

namespace {

// Gives `200 OK` without an error, and with one the status, code and detail, as in `400
// ThrottlingException (throttled)`.
QByteArray outcomeText(int status, const ServiceError& error)
{
    QByteArray outcome = QByteArray::number(status);
    if (error.isSet()) {
        outcome += ' ' + error.code;
        if (!error.detail.isEmpty())
            outcome += " (" + error.detail.toUtf8() + ')';
    } else {
        outcome += " OK";
    }
    return outcome;
}

// A line goes out in a single fwrite, since stdio locks the stream for each call: lines from
// different server threads do not mix.
void writeLog(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// One line per request, never with the signature or a key in it.
void logRequest(qint64 number, const QByteArray& voice, const QByteArray& format, qint64 characters, int status,
                const ServiceError& error, qint64 elapsedMs)
{
    const QByteArray outcome = outcomeText(status, error);
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + " #"
        + QByteArray::number(number) + " SynthesizeSpeech voice=" + (voice.isEmpty() ? "-" : voice)
        + " format=" + (format.isEmpty() ? "-" : format) + " characters=" + QByteArray::number(characters) + " -> "
        + outcome + " in " + QByteArray::number(elapsedMs) + " ms\n";
    writeLog(line);
}

// The name is logged as it came in the URL, even for a refused call, so it is cut to 40 bytes to
// keep the line short. An unset error has no status to show, hence the 200.
void logLexiconCall(const QByteArray& operation, const std::string& name, const ServiceError& error)
{
    writeLog(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + operation
             + (name.empty() ? QByteArray() : " name=" + QByteArray::fromStdString(name).left(40)) + " -> "
             + outcomeText(error.isSet() ? error.status : 200, error) + '\n');
}

// Sends the body whole, or as the fault plan wants it: slowly, or cut off mid-way.
void deliver(httplib::Response& response, const QByteArray& body, const char* contentType, const FaultDecision& fault)
{
    // A negative resetAfterBytes means no cut, while 0 is a real one, before the first byte.
    if (fault.resetAfterBytes < 0 && fault.slowChunkBytes == 0) {
        response.set_content(toStd(body), contentType);
        return;
    }
    // The provider runs after the handler has returned, when the caller's body may be gone. The
    // shared pointer keeps the bytes alive until the last copy of the lambda is destroyed; the
    // fault is captured by value for the same reason.
    auto data = std::make_shared<QByteArray>(body);
    response.set_content_provider(
        size_t(body.size()), contentType, [data, fault](size_t offset, size_t length, httplib::DataSink& sink) {
            // With a body of 10,000 bytes, a reset after 4,000 and chunks of 1,024, the writes are
            // 1,024 three times and then 928; the next call finds the offset at the limit and
            // gives up. The client was promised 10,000 bytes and sees the body end early. A reset
            // point at or past the body's size cuts nothing.
            const size_t limit = fault.resetAfterBytes >= 0 ? std::min<size_t>(data->size(), fault.resetAfterBytes)
                                                            : size_t(data->size());
            if (offset >= limit)
                return false; // the server gives up on the connection mid-body
            size_t n = std::min(length, limit - offset);
            // The pause comes before each chunk and holds the server thread while it lasts.
            if (fault.slowChunkBytes > 0) {
                n = std::min<size_t>(n, fault.slowChunkBytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(fault.slowDelayMs));
            }
            return sink.write(data->constData() + offset, n);
        });
}

} // namespace

// A connection holds a server thread for as long as it is kept open between requests, and
// a client that keeps several calls in flight (both passes of a build, each with several)
// keeps as many connections: the limits default to enough places for that.
PollyLocalServer::PollyLocalServer(RequestAuthenticator authenticator, std::unique_ptr<SpeechEngine> engine,
                                   BoundedHttpServer::Limits limits)
    : m_http(limits)
    , m_authenticator(std::move(authenticator))
    , m_engine(std::move(engine))
{
    // No request of the API is larger: a SynthesizeSpeech text of 6,000 characters, each
    // written as a JSON escape, or a lexicon of 4,000. Larger bodies, chunked ones
    // included, are refused (413) before they are kept.
    m_http.set_payload_max_length(largestBody);
    // A client that sends nothing for this long is dropped.
    m_http.set_read_timeout(std::chrono::seconds(2));
    m_http.Post("/v1/speech", [this](const httplib::Request& q, httplib::Response& r) { synthesize(q, r); });
    // The handler keeps only the pointer to the operation's name, so pass string literals, which
    // live as long as the program.
    const auto lexicon = [this](const char* operation) {
        return [this, operation](const httplib::Request& q, httplib::Response& r) { lexiconCall(operation, q, r); };
    };
    // The pattern also matches an empty name, so a call with a missing or malformed name still
    // goes through lexiconCall() instead of ending as an unknown route.
    m_http.Put(R"(/v1/lexicons/([^/]*))", lexicon("PutLexicon"));
    m_http.Get(R"(/v1/lexicons/([^/]*))", lexicon("GetLexicon"));
    m_http.Delete(R"(/v1/lexicons/([^/]*))", lexicon("DeleteLexicon"));
    m_http.Get("/v1/lexicons", lexicon("ListLexicons"));
    m_http.Post("/_control", [this](const httplib::Request& q, httplib::Response& r) { control(q, r); });
    m_http.Get("/_control", [this](const httplib::Request& q, httplib::Response& r) { controlState(q, r); });
    m_http.Get("/_control/stats", [this](const httplib::Request& q, httplib::Response& r) { stats(q, r); });
}

int PollyLocalServer::bind(int port)
{
    // The two calls report differently: the first gives the port it found, the second only whether
    // it got the one asked for.
    if (port == 0)
        return m_http.bind_to_any_port("127.0.0.1");
    return m_http.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Blocks the calling thread, so stop() has to come from another one.
bool PollyLocalServer::run()
{
    return m_http.listen_after_bind();
}

void PollyLocalServer::stop()
{
    m_http.stop();
}

void PollyLocalServer::synthesize(const httplib::Request& request, httplib::Response& response)
{
    const auto started = std::chrono::steady_clock::now();
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    // The plan sees each speech request before its signature is checked, so refused ones get a
    // request number too. A body that is not a JSON object counts as having an empty text.
    const FaultDecision fault = m_faults.admit(sent.value("Text").toString());
    response.set_header("x-amzn-RequestId", toStd(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)));
    // The wait comes before the clock is read for the signature check, and it is part of the time
    // logged.
    if (fault.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.latencyMs));

    const SigV4Request view = signedView(request);
    ServiceError error = m_authenticator.check(view, QDateTime::currentDateTimeUtc());
    const bool authenticated = !error.isSet();
    if (authenticated) {
        // stats() reads the key on another server thread, and a QByteArray must not be read while
        // it is being assigned.
        std::lock_guard lock(m_lastKeyMutex);
        m_lastAccessKeyId = RequestAuthenticator::accessKeyIdOf(view);
    }
    // A planned failure never hides a real signature error: it is applied only to requests that
    // were let in.
    if (!error.isSet() && fault.failure.isSet())
        error = fault.failure;
    std::optional<SynthesisRequest> synthesis;
    const QByteArray account = RequestAuthenticator::accessKeyIdOf(view);
    // Ties the lookup to this account, so the parser can ask for lexicons by name alone.
    const LexiconResolver lexicons = [this, &account](const QStringList& names, ServiceError& missing) {
        return m_lexicons.resolve(account, names, missing);
    };
    // parse() must set the error whenever it returns nothing: the code below looks only at the
    // error before it dereferences `synthesis`.
    if (!error.isSet())
        synthesis = SynthesisRequest::parse(QByteArray::fromStdString(request.body), error, lexicons);

    // For a request that was not let in, an empty object stands in for the body, so the log shows
    // `-` for voice and format and the plan records none of its content.
    const QJsonObject body = authenticated ? sent : QJsonObject();
    const QByteArray voice = body.value("VoiceId").toString().toUtf8();
    const QByteArray format = body.value("OutputFormat").toString().toUtf8();
    // Measured up to the log line. The body is sent after the handler returns, so slow chunks do
    // not show in it.
    const auto elapsed = [&] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                          .count());
    };
    if (error.isSet()) {
        sendError(response, error);
        m_faults.recordOutcome(false, 0, body);
        logRequest(fault.requestNumber, voice, format, 0, error.status, error, elapsed());
        return;
    }

    const qint64 characters = synthesis->script.billedCharacters();
    // One engine serves all server threads and no lock is taken here, so an engine has to allow
    // render() calls that overlap.
    const Rendering rendering = m_engine->render(synthesis->script, *synthesis->voice, synthesis->sampleRate);
    response.status = 200;
    response.set_header("x-amzn-RequestCharacters", std::to_string(characters));
    // Speech marks need the node times of the rendering, which is why the audio is rendered even
    // when only marks are sent.
    if (synthesis->wantsMarks())
        deliver(response, speechMarkLines(synthesis->script, rendering.nodeTimes, synthesis->speechMarkTypes),
                "application/x-json-stream", fault);
    else
        deliver(response, rendering.pcm, "audio/pcm", fault);
    // Recorded before the body goes out, so an answer that the plan cuts off mid-way still counts
    // as a success with its full characters.
    m_faults.recordOutcome(true, characters, body);
    logRequest(fault.requestNumber, voice, format, characters, 200, ServiceError(), elapsed());
}

void PollyLocalServer::lexiconCall(const QByteArray& operation, const httplib::Request& request,
                                   httplib::Response& response)
{
    response.set_header("x-amzn-RequestId", toStd(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)));
    const SigV4Request view = signedView(request);
    // Read before the signature is checked, but used only after the check has passed.
    const QByteArray account = RequestAuthenticator::accessKeyIdOf(view);
    LexiconStore::Answer answer;
    // Each step runs only while no earlier one has set an error. A call with a bad signature, or
    // one the plan fails, therefore takes nothing from the account's quota.
    answer.error = m_authenticator.check(view, QDateTime::currentDateTimeUtc());
    if (!answer.error.isSet())
        answer.error = m_faults.admitLexiconCall(operation);
    if (!answer.error.isSet() && !m_lexicons.admit(account))
        answer.error = ServiceError{400, "ThrottlingException", QStringLiteral("Rate exceeded"), QStringLiteral("throttled")};
    if (!answer.error.isSet())
        answer = runLexiconCall(operation, account, request);
    logLexiconCall(operation, request.matches.size() > 1 ? request.matches[1].str() : std::string(), answer.error);
    if (answer.error.isSet())
        return sendError(response, answer.error);
    // Put and Delete answer with an empty body.
    if (answer.body.isEmpty())
        return sendJson(response, 200, std::string());
    sendJson(response, 200, answer.body);
}

LexiconStore::Answer PollyLocalServer::runLexiconCall(const QByteArray& operation, const QByteArray& account,
                                                      const httplib::Request& request)
{
    const QString name = request.matches.size() > 1 ? QString::fromStdString(request.matches[1].str()) : QString();
    // Both limits are read from the fault plan at each call, so a change made through the control
    // endpoint applies to the next PutLexicon.
    if (operation == "PutLexicon")
        return m_lexicons.put(account, name, QByteArray::fromStdString(request.body), m_faults.maxLexicons(),
                              m_faults.lexiconDelayMs());
    if (operation == "GetLexicon")
        return m_lexicons.get(account, name);
    if (operation == "DeleteLexicon")
        return m_lexicons.remove(account, name);
    // Any other operation ends up here, so a new route needs its own branch above. A missing
    // NextToken reads as an empty string, which asks for the first page.
    return m_lexicons.list(account, QString::fromStdString(request.get_param_value("NextToken")));
}

// On false the 403 is already written, so the caller must return without touching the response.
// Searching backwards from position 0 makes rfind a prefix test: the whole 127.x.x.x range passes,
// not just 127.0.0.1.
bool PollyLocalServer::fromLoopback(const httplib::Request& request, httplib::Response& response)
{
    if (request.remote_addr.rfind("127.", 0) == 0 || request.remote_addr == "::1")
        return true;
    sendJson(response, 403, QJsonObject{{"message", "The control endpoint answers loopback clients only"}});
    return false;
}

void PollyLocalServer::control(const httplib::Request& request, httplib::Response& response)
{
    if (!fromLoopback(request, response))
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
    QString error;
    // A refused plan leaves its reason in `error`, and both kinds of failure share the 400 at the
    // end.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        error = QStringLiteral("the body must be a JSON object");
    else if (m_faults.configure(document.object(), error))
        return sendJson(response, 200, m_faults.planJson());
    sendJson(response, 400, QJsonObject{{"message", error}});
}

void PollyLocalServer::controlState(const httplib::Request& request, httplib::Response& response)
{
    if (fromLoopback(request, response))
        sendJson(response, 200, m_faults.planJson());
}

void PollyLocalServer::stats(const httplib::Request& request, httplib::Response& response)
{
    if (!fromLoopback(request, response))
        return;
    // The plan hands over its statistics as text, so they are parsed again to add the one field
    // kept here.
    QJsonObject stats = QJsonDocument::fromJson(QByteArray::fromStdString(m_faults.statsJson())).object();
    std::lock_guard lock(m_lastKeyMutex);
    stats.insert("lastAccessKeyId", QString::fromLatin1(m_lastAccessKeyId));
    sendJson(response, 200, stats);
}
