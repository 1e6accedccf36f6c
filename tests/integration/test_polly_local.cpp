// The local speech service as a client meets it: signed SynthesizeSpeech requests over
// loopback, the tone engine's predictable bytes and marks, the service's refusals, the
// fault modes, real speech from espeak, and a real client (awscli).

#include "PollyLocalProcess.h"
#include "app/service/sdk/SigV4Signer.h"
#include "tests/common/MissingTool.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <future>
#include <numbers>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Filled by httpRequest(), whose two callbacks add to headers and body while the transfer runs. On
// a failed transfer whatever had arrived stays here, which is how dropsTheConnectionMidBody can
// check the first 1000 bytes.
struct HttpReply {
    long status = 0;           // 0 when no answer came
    CURLcode error = CURLE_OK; // the transfer's outcome; a body cut short shows here
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Names are matched without regard to case, as HTTP defines them, and the first match is
    // returned. A missing header gives a null array, which compares equal to an empty one;
    // errorType() relies on that to report success as an empty code.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};

// libcurl may hand the body over in several pieces, so each is appended. The return value must
// equal the bytes received, or libcurl aborts the transfer with a write error.
size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<HttpReply*>(user)->body.append(data, qsizetype(size * count));
    return size * count;
}

// libcurl calls this for each header line, the status line and the closing blank line included;
// neither of those has a colon, so they are skipped. The split is at the first colon, so a value
// with colons of its own, such as an error code followed by its namespace, stays whole.
size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        static_cast<HttpReply*>(user)->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

// One blocking request that sends exactly the headers given.
// A client on a bare socket, for clients that no HTTP library would be.
class RawClient {
public:
    RawClient() = default;
    // The source is left with -1, so its destructor closes nothing and the descriptor keeps a
    // single owner. Declaring the move also removes the copy constructor, which would otherwise
    // let two objects close the same socket.
    RawClient(RawClient&& other) noexcept : m_socket(std::exchange(other.m_socket, -1)) {}
    ~RawClient()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    // Returns false when the connection fails; if no socket could be made, m_socket is -1 and
    // connect() fails on it. Call it once per object, because it overwrites m_socket. The
    // descriptor stays open after a failed connect until the destructor runs.
    bool connectTo(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // False once the server has closed the connection.
    bool send(const QByteArray& bytes)
    {
        // A peek that returns 0 means the server has shut its side. While the connection is open
        // and quiet the non-blocking peek returns -1 instead, and sending goes ahead. MSG_PEEK
        // leaves any waiting answer in place for answer() to read.
        char probe = 0;
        if (m_socket < 0 || ::recv(m_socket, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0)
            return false;
        // Writing to a closed connection would raise SIGPIPE and end the test process;
        // MSG_NOSIGNAL turns that into a return of -1, which the comparison reports as false.
        return ::send(m_socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // What the server says before it closes, waiting at most `milliseconds`.
    QByteArray answer(int milliseconds)
    {
        QByteArray received;
        pollfd entry{m_socket, POLLIN, 0};
        char buffer[1024];
        // The timeout applies to each wait, so it starts afresh after every piece received. The
        // loop ends when a wait runs out, or when recv() reports the end of the stream or an
        // error; what had arrived by then is returned.
        while (::poll(&entry, 1, milliseconds) > 0) {
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, got);
        }
        return received;
    }

private:
    int m_socket = -1;
};

HttpReply httpRequest(const QByteArray& method, const QString& url,
                      const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {})
{
    // Blocks the calling thread until the transfer ends. With no answer, status stays 0 and error
    // holds the reason, so a test that compares the status fails instead of crashing.
    HttpReply reply;
    CURL* curl = curl_easy_init();
    const QByteArray target = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Sets the verb on the request line. Without it the POSTFIELDS below would turn a PUT into a
    // POST, and no option here would ask for DELETE.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    // Keeps libcurl from using signals for its timeouts. That matters because
    // terminateFinishesRequests runs a request on a second thread, where signal handling would
    // affect the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    if (method == "POST" || method == "PUT") {
        // libcurl keeps this pointer and does not copy the data, so body must outlive
        // curl_easy_perform(); as the caller's argument it does. The size is given explicitly so
        // that libcurl does not look for a terminating NUL.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    // A header name with nothing after the colon tells libcurl to leave that header out. Otherwise
    // it may add "Expect: 100-continue" to a larger body and pause for the server's go-ahead,
    // which would add a header no caller gave and disturb the timed tests.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    // The concatenated string is a temporary that lives until the end of the statement. That is
    // long enough, since curl_slist_append() makes its own copy. A Host header in the list
    // replaces the one libcurl would write.
    for (const auto& h : headers)
        list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    // Runs both callbacks and returns when the transfer is over. The status must be read before
    // the handle is cleaned up, and the header list freed only after the transfer, because libcurl
    // does not copy it.
    reply.error = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

// The service's log up to the count-th line holding `needle`; it arrives through the event loop.
QByteArray logUntil(PollyLocalProcess& service, const QByteArray& needle, int count = 1)
{
    // Gathers output during this call and gives up after 10 seconds, returning what it has;
    // callers therefore check the content themselves. The count is of occurrences, so a line
    // holding the needle twice counts as two.
    QByteArray log;
    QDeadlineTimer deadline(10000);
    while (log.count(needle) < count && !deadline.hasExpired()) {
        QTest::qWait(20);
        log += service.standardError();
    }
    return log;
}

QString endpointOf(const PollyLocalProcess& service)
{
    return service.endpoint().toString();
}

QByteArray hostOf(const PollyLocalProcess& service)
{
    // The port belongs in the value: Host is one of the signed headers, so what is signed must be
    // exactly what is sent. The callers sign this value and httpRequest() then sends it unchanged.
    return "127.0.0.1:" + QByteArray::number(service.port());
}

// The tone engine's documented rule: every word 200 ms of a sine at amplitude 8000, its
// pitch 300 + 20 * (FNV-1a of the word's UTF-8 mod 24) Hz, then 50 ms of silence.
QByteArray toneWords(const QStringList& words, int rate)
{
    // Each word takes 250 ms. At 16000 samples a second that is 3200 samples of tone (6400 bytes)
    // and 800 of silence (1600 bytes), 8000 bytes in all; at 8000 it is 4000 bytes. The rate
    // should divide by 20 so that the integer divisions lose nothing.
    QByteArray pcm;
    for (const QString& word : words) {
        quint32 hash = 2166136261u;
        // The cast to quint8 matters where char is signed: a UTF-8 byte such as 0xC3 would be
        // sign-extended and flip the upper 24 bits of the hash. The multiplication wraps modulo
        // 2^32, which is well defined for quint32 and is what FNV-1a expects.
        for (const char byte : word.toUtf8())
            hash = (hash ^ quint8(byte)) * 16777619u;
        // The remainder runs from 0 to 23, so pitches lie between 300 and 760 Hz in steps of 20,
        // well below half of either sample rate used. Two words may share a pitch.
        const double hz = 300.0 + 20.0 * (hash % 24);
        for (int n = 0; n < rate / 5; ++n) {
            // The phase restarts at zero for each word, so a word's bytes depend on its spelling
            // and the rate alone, not on its position. Rounding is to the nearest integer; since
            // tests compare byte for byte, truncating instead would show up as a mismatch.
            const auto sample = qint16(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * hz * n / rate)));
            char bytes[2];
            // The byte order is fixed as little-endian whatever the host's is, so the expected
            // bytes match the service's PCM on any machine.
            qToLittleEndian(sample, bytes);
            pcm.append(bytes, 2);
        }
        pcm.append(QByteArray(rate / 20 * 2, '\0'));
    }
    return pcm;
}

QByteArray requestBody(const QJsonObject& fields)
{
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QByteArray pcmBody(const QString& text, const QString& rate = QString())
{
    // Without a rate the SampleRate field is left out altogether, not sent empty. That is how the
    // "default rate" row reaches the service's own default.
    QJsonObject fields{{"OutputFormat", "pcm"}, {"VoiceId", "Joanna"}, {"Text", text}};
    if (!rate.isEmpty())
        fields["SampleRate"] = rate;
    return requestBody(fields);
}

// A SynthesizeSpeech request signed the way the client signs it.
HttpReply synthesize(const PollyLocalProcess& service, const QByteArray& body, QByteArray keyId = {},
                     QByteArray secret = {}, QDateTime when = QDateTime::currentDateTimeUtc())
{
    // The signature covers the body, so the same bytes must go to the signer and to httpRequest();
    // building the JSON a second time would risk a difference. The default for `when` is evaluated
    // at each call, so every request carries a current date.
    SigV4Request request;
    request.method = "POST";
    request.path = "/v1/speech";
    request.body = body;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Host", hostOf(service));
    // A null key or secret stands for the service's own credentials, while any other value is used
    // as given. This lets signatureIsChecked spoil one part of the signature at a time and keep
    // the others valid.
    SigV4Signer("us-east-1", "polly")
        .sign(request, keyId.isNull() ? service.accessKeyId() : keyId,
              secret.isNull() ? service.secretAccessKey() : secret, when, {"content-type", "host", "x-amz-date"});
    return httpRequest("POST", endpointOf(service) + QStringLiteral("/v1/speech"), request.headers, body);
}

// A lexicon operation signed the way the client signs it: PUT, GET or DELETE of
// /v1/lexicons/NAME, or GET /v1/lexicons with a query. A call over the operations' shared
// quota is tried again after a pause, unless `retryThrottled` is false.
HttpReply lexiconCall(const PollyLocalProcess& service, const QByteArray& method, const QByteArray& path,
                      const QByteArray& body = {}, const QByteArray& query = {}, bool retryThrottled = true)
{
    // Makes at most 21 attempts with 20 pauses of 550 ms, about 11 seconds of waiting. At two
    // calls a second one call is freed every 500 ms, so a pause is normally enough. The last reply
    // is returned even if it is still a throttling error, and the caller's check then fails.
    for (int attempt = 0;; ++attempt) {
        // The request is built and signed anew on each attempt, so a retry after several pauses
        // carries a current date instead of an ageing one.
        SigV4Request request;
        request.method = method;
        request.path = path;
        request.query = query;
        request.body = body;
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Host", hostOf(service));
        SigV4Signer("us-east-1", "polly")
            .sign(request, service.accessKeyId(), service.secretAccessKey(), QDateTime::currentDateTimeUtc(),
                  {"content-type", "host", "x-amz-date"});
        // The query is added to the URL exactly as it was signed, so callers must pass it already
        // percent-encoded. Encoding it here would make the sent query differ from the signed one.
        const QString url = endpointOf(service) + QString::fromLatin1(path)
            + (query.isEmpty() ? QString() : '?' + QString::fromLatin1(query));
        const HttpReply reply = httpRequest(method, url, request.headers, body);
        // Throttling is the one refusal that is retried. Any other reply, errors included, goes
        // back at once, so a test that expects a refusal sees the refusal itself and not the
        // shared quota.
        if (!retryThrottled || attempt == 20 || !reply.header("x-amzn-ErrorType").startsWith("ThrottlingException"))
            return reply;
        QThread::msleep(550);
    }
}

HttpReply putLexicon(const PollyLocalProcess& service, const QString& name, const QString& content)
{
    // Storing under a name already in use replaces the lexicon. The data-driven tests depend on
    // that: each row stores its L0 or Product over the one from the row before.
    return lexiconCall(service, "PUT", "/v1/lexicons/" + name.toUtf8(), requestBody({{"Content", content}}));
}

// A PLS 1.0 document holding the lexemes given.
QString pls(const QString& lexemes, const QString& language = QStringLiteral("en-US"),
            const QString& alphabet = QStringLiteral("ipa"))
{
    // The lexemes go in as raw XML, so callers must pass well-formed markup. The three values are
    // filled in by one arg() call, which does not look for placeholders inside the values
    // inserted; chained calls would.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lexicon version=\"1.0\" "
                          "xmlns=\"http://www.w3.org/2005/01/pronunciation-lexicon\" alphabet=\"%1\" "
                          "xml:lang=\"%2\">%3</lexicon>")
        .arg(alphabet, language, lexemes);
}

// The lexicon with white space before its end tag, to `characters` in all.
QString paddedTo(const QString& lexicon, qsizetype characters)
{
    // The lexicon must end in exactly this tag and be no longer than `characters`. The tag is cut
    // off, the missing length is made up in blanks and the tag is put back. The document means the
    // same as before, so size is the one thing under test.
    const QString end = QStringLiteral("</lexicon>");
    return lexicon.chopped(end.size()) + QString(characters - lexicon.size(), ' ') + end;
}

QString aliasLexeme(const QString& grapheme, const QString& alias)
{
    return QStringLiteral("<lexeme><grapheme>%1</grapheme><alias>%2</alias></lexeme>").arg(grapheme, alias);
}

QString phonemeLexeme(const QString& grapheme, const QString& phoneme)
{
    return QStringLiteral("<lexeme><grapheme>%1</grapheme><phoneme>%2</phoneme></lexeme>").arg(grapheme, phoneme);
}

QByteArray errorType(const HttpReply& reply)
{
    // The header has the form "Code:namespace" and the part before the colon is returned. A
    // missing header gives an empty result, which tests read as "no error". So does a header
    // without a colon, because QByteArray::left() treats a negative length as zero.
    const QByteArray header = reply.header("x-amzn-ErrorType");
    return header.left(header.indexOf(':'));
}

double rms(const QByteArray& pcm)
{
    // An odd last byte is ignored, and fewer than two bytes give 0.0 instead of a division by
    // zero. For scale, a steady sine of amplitude 8000 comes to about 5657, while espeakSpeaks
    // asks for more than 300 to tell speech from silence.
    const qsizetype samples = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        sum += s * s;
    }
    return samples ? std::sqrt(sum / double(samples)) : 0.0;
}

} // namespace

// Most tests share m_service, and with it the stored lexicons and the lexicon quota. Qt Test runs
// them in the order declared: the listing and quota tests need an empty store, so the tests before
// them delete what they store, while later ones leave L0, L1 and Product behind. Keep this in mind
// when adding or moving a test.
class TestPollyLocal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If this fails, Qt Test runs none of the tests, which avoids a long list of failures that
        // would all mean the service did not start.
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    // Runs before each test and each data row, so a fault plan set by one test cannot reach the
    // next. It leaves the stored lexicons alone, and does not touch the separate processes some
    // tests start.
    void init() { QVERIFY(m_service.setFaults({})); }

    void pcmIsTheToneRule_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("samplesPerSecond");
        QTest::newRow("default rate") << QString() << 16000;
        QTest::newRow("16000") << "16000" << 16000;
        QTest::newRow("8000") << "8000" << 8000;
    }
    void pcmIsTheToneRule()
    {
        QFETCH(QString, rate);
        QFETCH(int, samplesPerSecond);
        // The text is 17 characters with its comma, spaces and full stop, and that is the billed
        // count checked below. Just the three words are heard; punctuation adds no sound and no
        // time.
        const HttpReply reply = synthesize(m_service, pcmBody(QStringLiteral("Hello, big world."), rate));
        QCOMPARE(reply.status, 200L);
        QCOMPARE(reply.header("Content-Type"), QByteArray("audio/pcm"));
        QCOMPARE(reply.header("x-amzn-RequestCharacters"), QByteArray("17"));
        QVERIFY(!reply.header("x-amzn-RequestId").isEmpty());
        const QByteArray expected = toneWords({"Hello", "big", "world"}, samplesPerSecond);
        // The sizes are compared first because a wrong length says more than "not equal": 24000
        // bytes are expected at 16000 samples a second and 12000 at 8000. The contents are then
        // compared with QVERIFY, which keeps binary audio out of the failure message.
        QCOMPARE(reply.body.size(), expected.size());
        QVERIFY(reply.body == expected);
    }

    // Real clients send non-ASCII as \u escapes, astral characters as surrogate pairs;
    // offsets are UTF-8 bytes into the text with its tags.
    void speechMarksCarryTimesAndByteOffsets()
    {
        // Written out as a client sends it; QJsonDocument would write raw UTF-8.
        const QByteArray body =
            "{\"OutputFormat\":\"json\",\"SpeechMarkTypes\":[\"word\",\"ssml\"],\"TextType\":\"ssml\","
            "\"VoiceId\":\"Joanna\",\"Engine\":\"neural\",\"LanguageCode\":\"en-US\",\"SampleRate\":\"16000\","
            "\"Text\":\"<speak><mark name=\\\"start\\\"/>Caf\\u00e9, na\\u00efve \\ud83d\\ude00 test."
            "<break time=\\\"300ms\\\"/><mark name=\\\"end\\\"/>Done<\\/speak>\"}";
        const HttpReply reply = synthesize(m_service, body);
        QCOMPARE(reply.status, 200L);
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/x-json-stream"));
        // The 23 characters are those outside the tags: "Café," and a space (6), "naïve" and a
        // space (6), the emoji and a space (2), "test." (5) and "Done" (4). The emoji counts as
        // one although it is two UTF-16 units and four UTF-8 bytes.
        QCOMPARE(reply.header("x-amzn-RequestCharacters"), QByteArray("23"));
        // The first mark tag starts after the 7 bytes of "<speak>" and is 20 long, so "Café"
        // starts at 27 and, with its two-byte é, ends at 32. Four words at 250 ms make 1000 ms,
        // and the 300 ms break puts "end" and "Done" both at 1300. A mark takes no time of its
        // own.
        const QByteArray expected = QStringLiteral(
            "{\"time\":0,\"type\":\"ssml\",\"start\":7,\"end\":27,\"value\":\"start\"}\n"
            "{\"time\":0,\"type\":\"word\",\"start\":27,\"end\":32,\"value\":\"Caf\u00e9\"}\n"
            "{\"time\":250,\"type\":\"word\",\"start\":34,\"end\":40,\"value\":\"na\u00efve\"}\n"
            "{\"time\":500,\"type\":\"word\",\"start\":41,\"end\":45,\"value\":\"\U0001F600\"}\n"
            "{\"time\":750,\"type\":\"word\",\"start\":46,\"end\":50,\"value\":\"test\"}\n"
            "{\"time\":1300,\"type\":\"ssml\",\"start\":72,\"end\":90,\"value\":\"end\"}\n"
            "{\"time\":1300,\"type\":\"word\",\"start\":90,\"end\":94,\"value\":\"Done\"}\n").toUtf8();
        QCOMPARE(reply.body, expected);
    }

    void sentenceMarksSpanTheirWords()
    {
        // A sentence runs from the start of its first word to the end of its last, leaving out the
        // closing punctuation: "One two" is bytes 0 to 7 and "Three" 9 to 14. Two words of 250 ms
        // put the second sentence at 500 ms.
        const HttpReply reply = synthesize(
            m_service, requestBody({{"OutputFormat", "json"}, {"VoiceId", "Joanna"}, {"Text", "One two. Three!"},
                                    {"SpeechMarkTypes", QJsonArray{"sentence"}}}));
        QCOMPARE(reply.status, 200L);
        QCOMPARE(reply.body, QByteArray("{\"time\":0,\"type\":\"sentence\",\"start\":0,\"end\":7,\"value\":\"One two\"}\n"
                                        "{\"time\":500,\"type\":\"sentence\",\"start\":9,\"end\":14,\"value\":\"Three\"}\n"));
    }

    void signatureIsChecked_data()
    {
        QTest::addColumn<QByteArray>("keyId");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("message");
        // In these rows a null key or secret means the service's own, so each row has one thing
        // wrong. The minutes may be negative: 16 dates the request 960 seconds in the past, -16
        // the same amount in the future.
        QTest::newRow("wrong secret") << QByteArray() << QByteArray("not-the-secret") << 0
                                      << QByteArray("InvalidSignatureException") << "does not match";
        QTest::newRow("unknown key") << QByteArray("AKIDSOMEONEELSE") << QByteArray() << 0
                                     << QByteArray("UnrecognizedClientException") << "security token";
        QTest::newRow("stale date") << QByteArray() << QByteArray() << 16 << QByteArray("InvalidSignatureException")
                                    << "Signature expired";
        QTest::newRow("date ahead") << QByteArray() << QByteArray() << -16
                                    << QByteArray("InvalidSignatureException") << "not yet current";
    }
    void signatureIsChecked()
    {
        QFETCH(QByteArray, keyId);
        QFETCH(QByteArray, secret);
        QFETCH(int, minutesAgo);
        QFETCH(QByteArray, code);
        QFETCH(QString, message);
        const HttpReply reply = synthesize(m_service, pcmBody(QStringLiteral("hi")), keyId, secret,
                                           QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        QCOMPARE(reply.status, 403L);
        QCOMPARE(errorType(reply), code);
        // errorType() cuts the namespace off, so the comparison above would not notice if it were
        // missing; this looks at the raw header.
        QVERIFY2(reply.header("x-amzn-ErrorType").contains(':'), "the code travels with its namespace");
        QVERIFY2(QJsonDocument::fromJson(reply.body).object().value("message").toString().contains(message),
                 reply.body.constData());
        // The log line travels by another route than the HTTP reply and may arrive later, so the
        // test waits for it. The check for the secret covers the log text gathered here.
        const QByteArray log = logUntil(m_service, code);
        QVERIFY(log.contains(code));
        QVERIFY2(!log.contains(m_service.secretAccessKey()), "the log never shows the secret");
    }

    void signatureCoversBodyAndHost()
    {
        SigV4Request request;
        request.method = "POST";
        request.path = "/v1/speech";
        request.body = pcmBody(QStringLiteral("hi"));
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Host", hostOf(m_service));
        SigV4Signer("us-east-1", "polly")
            .sign(request, m_service.accessKeyId(), m_service.secretAccessKey(), QDateTime::currentDateTimeUtc(),
                  {"content-type", "host", "x-amz-date"});
        // "ho" has the same length as the signed "hi", so Content-Length is unchanged and the
        // difference in content alone must make the signature fail.
        const HttpReply tampered = httpRequest("POST", endpointOf(m_service) + "/v1/speech", request.headers,
                                               pcmBody(QStringLiteral("ho")));
        QCOMPARE(errorType(tampered), QByteArray("InvalidSignatureException"));
        // This request carries no signature at all, and the service must answer with a different
        // code from the one for a signature that does not match.
        const HttpReply unsigned_ = httpRequest("POST", endpointOf(m_service) + "/v1/speech",
                                                {{"Content-Type", "application/json"}}, request.body);
        QCOMPARE(unsigned_.status, 403L);
        QCOMPARE(errorType(unsigned_), QByteArray("MissingAuthenticationTokenException"));
    }

    void requestsAreValidated_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<long>("status");
        QTest::addColumn<QByteArray>("code");
        const auto ssml = [](const QString& text, const char* format = "pcm") {
            return requestBody({{"OutputFormat", format}, {"VoiceId", "Joanna"}, {"TextType", "ssml"}, {"Text", text}});
        };
        // Fills in the format and text when a row leaves them out, but not the voice. The "no
        // voice" row therefore lacks exactly one thing, and the other rows fail for the field they
        // name.
        const auto plain = [](QJsonObject fields) {
            if (!fields.contains("OutputFormat"))
                fields["OutputFormat"] = "pcm";
            if (!fields.contains("Text"))
                fields["Text"] = "hi";
            return requestBody(fields);
        };
        // The SSML rows sent without an Engine field are judged by the rules of the standard
        // engine. Those expecting 200 carry an empty code, since a successful reply has no error
        // header.
        QTest::newRow("unbalanced") << ssml("<speak><prosody rate=\"fast\">hi</speak>") << 400L
                                    << QByteArray("InvalidSsmlException");
        QTest::newRow("stray ampersand") << ssml("<speak>salt & pepper</speak>") << 400L
                                         << QByteArray("InvalidSsmlException");
        QTest::newRow("unknown element") << ssml("<speak><shout>hi</shout></speak>") << 400L
                                         << QByteArray("InvalidSsmlException");
        QTest::newRow("root not speak") << ssml("<p>hi</p>") << 400L << QByteArray("InvalidSsmlException");
        QTest::newRow("not xml") << ssml("hi") << 400L << QByteArray("InvalidSsmlException");
        QTest::newRow("break time unreadable") << ssml("<speak><break time=\"soon\"/></speak>") << 400L
                                               << QByteArray("InvalidSsmlException");
        QTest::newRow("amazon extensions accepted")
            << ssml("<speak><amazon:auto-breaths><amazon:effect name=\"whispered\">a</amazon:effect>"
                    "<amazon:effect phonation=\"soft\"><amazon:effect vocal-tract-length=\"+15%\">b</amazon:effect>"
                    "</amazon:effect>c<mark name=\"breath\"/>"
                    "<amazon:breath duration=\"medium\" volume=\"loud\"/><prosody amazon:max-duration=\"2.50s\">d"
                    "</prosody><emphasis level=\"strong\"><lang xml:lang=\"en-GB\"><s>e</s></lang></emphasis>"
                    "</amazon:auto-breaths></speak>")
            << 200L << QByteArray();
        // Wraps the fragment in <speak> and asks for the neural engine, which accepts fewer tags.
        // Breath, whispering, emphasis and pitch are refused here, although the row above passes
        // the first three on the standard engine.
        const auto neural = [](const char* voice, const QString& text) {
            return requestBody({{"OutputFormat", "pcm"}, {"VoiceId", voice}, {"Engine", "neural"}, {"TextType", "ssml"},
                                {"Text", "<speak>" + text + "</speak>"}});
        };
        QTest::newRow("neural: newscaster, drc, volume")
            << neural("Joanna", "<amazon:domain name=\"news\"><amazon:effect name=\"drc\"><prosody volume=\"loud\" "
                                "rate=\"fast\">a</prosody></amazon:effect></amazon:domain>")
            << 200L << QByteArray();
        QTest::newRow("neural: breath") << neural("Joanna", "a<amazon:breath/>") << 400L
                                        << QByteArray("InvalidSsmlException");
        QTest::newRow("neural: whisper") << neural("Joanna", "<amazon:effect name=\"whispered\">a</amazon:effect>")
                                         << 400L << QByteArray("InvalidSsmlException");
        QTest::newRow("neural: emphasis") << neural("Matthew", "<emphasis>a</emphasis>") << 400L
                                          << QByteArray("InvalidSsmlException");
        QTest::newRow("neural: pitch") << neural("Ivy", "<prosody pitch=\"high\">a</prosody>") << 400L
                                       << QByteArray("InvalidSsmlException");
        QTest::newRow("neural: news for a voice without it")
            << neural("Joey", "<amazon:domain name=\"news\">a</amazon:domain>") << 400L
            << QByteArray("InvalidSsmlException");
        // The news style depends on engine and voice together: Joanna may use it with the neural
        // engine, but not with the standard one asked for here, and Joey may not use it even with
        // the neural engine.
        QTest::newRow("standard: news") << ssml("<speak><amazon:domain name=\"news\">a</amazon:domain></speak>")
                                        << 400L << QByteArray("InvalidSsmlException");
        // Tags are not billed: 3,000 characters of text inside 3,600 characters of SSML pass.
        QTest::newRow("3000 billed in longer ssml")
            << ssml("<speak>" + QString("<s>word word </s>").repeated(300) + "</speak>") << 200L << QByteArray();
        // The whole document is 3016 characters, far below the total that the row before passes
        // with, so the billed count of 3001 is what gets it refused.
        QTest::newRow("3001 billed") << ssml("<speak>" + QString(3001, 'a') + "</speak>") << 400L
                                     << QByteArray("TextLengthExceededException");
        QTest::newRow("plain 3001") << plain({{"VoiceId", "Joanna"}, {"Text", QString(3001, 'a')}}) << 400L
                                    << QByteArray("TextLengthExceededException");
        // The 858 empty sentences make 6006 characters, and the <speak> tags bring the total to
        // 6021. Nothing in it is billed, so the refusal can come from the limit on the whole
        // document alone.
        QTest::newRow("6001 in all") << ssml("<speak>" + QString("<s></s>").repeated(858) + "</speak>") << 400L
                                     << QByteArray("TextLengthExceededException");
        QTest::newRow("no voice") << plain({}) << 400L << QByteArray("ValidationException");
        QTest::newRow("unknown voice") << plain({{"VoiceId", "Nobody"}}) << 400L << QByteArray("ValidationException");
        QTest::newRow("unknown format") << plain({{"VoiceId", "Joanna"}, {"OutputFormat", "wav"}}) << 400L
                                        << QByteArray("ValidationException");
        QTest::newRow("neural for a standard voice") << plain({{"VoiceId", "Hans"}, {"Engine", "neural"}}) << 400L
                                                     << QByteArray("EngineNotSupportedException");
        // The row names no engine, so the standard one is assumed, and Kevin does not offer it.
        QTest::newRow("standard for a neural-only voice") << plain({{"VoiceId", "Kevin"}}) << 400L
                                                          << QByteArray("EngineNotSupportedException");
        QTest::newRow("language the voice lacks") << plain({{"VoiceId", "Joanna"}, {"LanguageCode", "de-DE"}})
                                                  << 400L << QByteArray("LanguageNotSupportedException");
        QTest::newRow("bilingual voice") << plain({{"VoiceId", "Aditi"}, {"LanguageCode", "hi-IN"}}) << 200L
                                         << QByteArray();
        QTest::newRow("pcm at 22050") << plain({{"VoiceId", "Joanna"}, {"SampleRate", "22050"}}) << 400L
                                      << QByteArray("InvalidSampleRateException");
        QTest::newRow("marks with pcm")
            << plain({{"VoiceId", "Joanna"}, {"SpeechMarkTypes", QJsonArray{"word"}}}) << 400L
            << QByteArray("MarksNotSupportedForFormatException");
        QTest::newRow("ssml marks for plain text")
            << plain({{"VoiceId", "Joanna"}, {"OutputFormat", "json"}, {"SpeechMarkTypes", QJsonArray{"ssml"}}})
            << 400L << QByteArray("SsmlMarksNotSupportedForTextTypeException");
        // Needs a store without a lexicon called "names". Lexicon names are case-sensitive, so the
        // "Names" stored by other tests would not satisfy it.
        QTest::newRow("lexicon") << plain({{"VoiceId", "Joanna"}, {"LexiconNames", QJsonArray{"names"}}}) << 404L
                                 << QByteArray("LexiconNotFoundException");
        // The JSON breaks off after the colon. The body is signed as it stands, so the request
        // passes the signature check and reaches the parser.
        QTest::newRow("not json") << QByteArray("{\"VoiceId\":") << 400L << QByteArray("SerializationException");
    }
    void requestsAreValidated()
    {
        QFETCH(QByteArray, body);
        QFETCH(long, status);
        QFETCH(QByteArray, code);
        // synthesize() signs each body properly, malformed ones included, so a refusal here comes
        // from the content and not from the signature.
        const HttpReply reply = synthesize(m_service, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(errorType(reply), code);
        if (status != 200) {
            QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(!QJsonDocument::fromJson(reply.body).object().value("message").toString().isEmpty());
        }
    }

    void lexiconsAreStoredAndDeleted()
    {
        const QString content = pls(aliasLexeme("W3C", "World Wide Web Consortium"));
        QCOMPARE(putLexicon(m_service, "Names", content).status, 200L);
        const HttpReply got = lexiconCall(m_service, "GET", "/v1/lexicons/Names");
        QCOMPARE(got.status, 200L);
        const QJsonObject answer = QJsonDocument::fromJson(got.body).object();
        QCOMPARE(answer.value("Lexicon").toObject().value("Content").toString(), content);
        QCOMPARE(answer.value("Lexicon").toObject().value("Name").toString(), QStringLiteral("Names"));
        const QJsonObject attributes = answer.value("LexiconAttributes").toObject();
        QCOMPARE(attributes.value("Alphabet").toString(), QStringLiteral("ipa"));
        QCOMPARE(attributes.value("LanguageCode").toString(), QStringLiteral("en-US"));
        QCOMPARE(attributes.value("LexemesCount").toInt(), 1);
        // The document is plain ASCII, so its length is the same in characters and in bytes. This
        // check would not show which of the two the service counts.
        QCOMPARE(attributes.value("Size").toInt(), content.size());
        QVERIFY(attributes.value("LexiconArn").toString().endsWith(":lexicon/Names"));
        QVERIFY(attributes.value("LastModified").toDouble() > 0);

        // Names are case-sensitive.
        QCOMPARE(errorType(lexiconCall(m_service, "GET", "/v1/lexicons/names")), QByteArray("LexiconNotFoundException"));
        // Deleting also clears the store for listingPagesWithNextToken, which expects to find just
        // its own lexicons. The second delete below shows that removing a missing lexicon is an
        // error, not a silent success.
        QCOMPARE(lexiconCall(m_service, "DELETE", "/v1/lexicons/Names").status, 200L);
        const HttpReply gone = lexiconCall(m_service, "GET", "/v1/lexicons/Names");
        QCOMPARE(gone.status, 404L);
        QCOMPARE(errorType(gone), QByteArray("LexiconNotFoundException"));
        QCOMPARE(errorType(lexiconCall(m_service, "DELETE", "/v1/lexicons/Names")),
                 QByteArray("LexiconNotFoundException"));
    }

    void listingPagesWithNextToken()
    {
        QStringList stored;
        for (int i = 0; i < 12; ++i) {
            // The numbers are padded to two digits, Page00 to Page11, so alphabetical order and
            // order of storing agree. Unpadded, Page10 would sort before Page2 and the comparison
            // with the listing would depend on which order the service uses.
            stored << QStringLiteral("Page%1").arg(i, 2, 10, QChar('0'));
            QCOMPARE(putLexicon(m_service, stored.last(), pls(aliasLexeme("a", "b"))).status, 200L);
        }
        QStringList listed;
        QByteArray query;
        int pages = 0;
        // Follows NextToken until an answer comes without one. The bound of 20 pages stops the
        // loop if the service kept sending tokens; the check for 2 pages would then report it.
        do {
            const HttpReply page = lexiconCall(m_service, "GET", "/v1/lexicons", {}, query);
            QCOMPARE(page.status, 200L);
            const QJsonObject answer = QJsonDocument::fromJson(page.body).object();
            for (const QJsonValue& item : answer.value("Lexicons").toArray()) {
                listed << item.toObject().value("Name").toString();
                QCOMPARE(item.toObject().value("Attributes").toObject().value("LexemesCount").toInt(), 1);
            }
            const QString token = answer.value("NextToken").toString();
            // The token may hold characters with a meaning in a query, so it is percent-encoded
            // before lexiconCall() signs and sends it as given.
            query = token.isEmpty() ? QByteArray() : "NextToken=" + QUrl::toPercentEncoding(token);
            ++pages;
        } while (!query.isEmpty() && pages < 20);
        QCOMPARE(pages, 2);
        QCOMPARE(listed, stored);
        // The query decodes to "!!", a token the service did not issue. It must be refused, not
        // taken as a request for the first page.
        QCOMPARE(errorType(lexiconCall(m_service, "GET", "/v1/lexicons", {}, "NextToken=%21%21")),
                 QByteArray("InvalidNextTokenException"));
        for (const QString& name : stored)
            QCOMPARE(lexiconCall(m_service, "DELETE", "/v1/lexicons/" + name.toUtf8()).status, 200L);
    }

    void putLexiconRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("code");
        const auto content = [](const QString& text) { return requestBody({{"Content", text}}); };
        // A valid lexicon that many rows below damage in one place. replace() changes a string in
        // place, so those rows work on a copy.
        const QString plain = pls(aliasLexeme("W3C", "World Wide Web Consortium"));
        QTest::newRow("name with a dash") << "my-names" << content(plain) << QByteArray("ValidationException");
        QTest::newRow("name of 21") << QString(21, 'a') << content(plain) << QByteArray("ValidationException");
        QTest::newRow("no content") << "Names" << requestBody({}) << QByteArray("ValidationException");
        QTest::newRow("not xml") << "Names" << content("W3C = World Wide Web Consortium")
                                 << QByteArray("InvalidLexiconException");
        QTest::newRow("no PLS namespace")
            << "Names" << content(QString(plain).replace("pronunciation-lexicon", "other"))
            << QByteArray("InvalidLexiconException");
        // The search text includes "xmlns" so that the version on the lexicon element is changed
        // and not the one in the XML declaration, which is followed by "encoding" instead.
        QTest::newRow("version 1.1") << "Names" << content(QString(plain).replace("version=\"1.0\" xmlns", "version=\"1.1\" xmlns"))
                                     << QByteArray("InvalidLexiconException");
        QTest::newRow("lexeme without pronunciation")
            << "Names" << content(pls("<lexeme><grapheme>W3C</grapheme></lexeme>"))
            << QByteArray("InvalidLexiconException");
        QTest::newRow("empty grapheme") << "Names" << content(pls(aliasLexeme("", "nothing")))
                                        << QByteArray("InvalidLexiconException");
        QTest::newRow("alphabet arpabet") << "Names" << content(pls(aliasLexeme("a", "b"), "en-US", "arpabet"))
                                          << QByteArray("UnsupportedPlsAlphabetException");
        QTest::newRow("language xx-XX") << "Names" << content(pls(aliasLexeme("a", "b"), "xx-XX"))
                                        << QByteArray("UnsupportedPlsLanguageException");
        QTest::newRow("4001 characters") << "Names" << content(paddedTo(plain, 4001))
                                         << QByteArray("LexiconSizeExceededException");
        QTest::newRow("alias of 101") << "Names" << content(pls(aliasLexeme("a", QString(101, 'b'))))
                                      << QByteArray("MaxLexemeLengthExceededException");
        QTest::newRow("phoneme of 101") << "Names" << content(pls(phonemeLexeme("a", QString(101, 'b'))))
                                        << QByteArray("MaxLexemeLengthExceededException");
    }
    void putLexiconRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, code);
        // A refused lexicon is not stored, so there is nothing to delete afterwards. lexiconCall()
        // retries throttled calls, which keeps the many rows here from failing on the shared quota
        // with the wrong code.
        const HttpReply reply = lexiconCall(m_service, "PUT", "/v1/lexicons/" + name.toUtf8(), body);
        QCOMPARE(reply.status, 400L);
        QCOMPARE(errorType(reply), code);
        QVERIFY(!QJsonDocument::fromJson(reply.body).object().value("message").toString().isEmpty());
    }

    // The limits themselves pass: 4,000 characters, an alias of 100.
    void putLexiconTakesItsLimits()
    {
        // Both limits are met in one document: an alias of exactly 100 characters and 4000
        // characters in all. One more of either is refused in putLexiconRefuses.
        const QString content = paddedTo(pls(aliasLexeme("a", QString(100, 'b'))), 4000);
        QCOMPARE(content.size(), 4000);
        QCOMPARE(putLexicon(m_service, "Limits", content).status, 200L);
        QCOMPARE(lexiconCall(m_service, "DELETE", "/v1/lexicons/Limits").status, 200L);
    }

    void accountHoldsAtMostItsQuota()
    {
        // Lowering the limit to 2 lets the test reach it with two calls. It needs an empty store
        // at the start, since a lexicon left by an earlier test would use up a place.
        QVERIFY(m_service.setFaults({{"maxLexicons", 2}}));
        QCOMPARE(putLexicon(m_service, "One", pls(aliasLexeme("a", "b"))).status, 200L);
        QCOMPARE(putLexicon(m_service, "Two", pls(aliasLexeme("a", "b"))).status, 200L);
        QCOMPARE(errorType(putLexicon(m_service, "Three", pls(aliasLexeme("a", "b")))),
                 QByteArray("MaxLexiconsNumberExceededException"));
        QCOMPARE(putLexicon(m_service, "Two", pls(aliasLexeme("a", "c"))).status, 200L); // overwriting adds none
        // A limit of 101 lies outside what the control call accepts, so setFaults() must report
        // failure.
        QVERIFY(!m_service.setFaults({{"maxLexicons", 101}}));
        for (const char* name : {"One", "Two"})
            QCOMPARE(lexiconCall(m_service, "DELETE", QByteArray("/v1/lexicons/") + name).status, 200L);
    }

    // The four operations share 2 calls a second with a burst of 4.
    void lexiconCallsShareTheirQuota()
    {
        // Earlier tests may have emptied the shared bucket. Refilling four calls at two a second
        // takes 2000 ms, and the rest is margin.
        QThread::msleep(2100); // the bucket fills up again
        QList<QByteArray> codes;
        // Retries are off so that the throttled fifth call is seen. The five calls must follow
        // each other quickly, because another call is freed every 500 ms. The two that end in "not
        // found" use up quota like the successful ones.
        for (const char* path : {"/v1/lexicons", "/v1/lexicons/A", "/v1/lexicons", "/v1/lexicons/B", "/v1/lexicons"})
            codes << errorType(lexiconCall(m_service, "GET", path, {}, {}, false));
        QCOMPARE(codes, (QList<QByteArray>{"", "LexiconNotFoundException", "", "LexiconNotFoundException",
                                           "ThrottlingException"}));
        // Slightly longer than the 500 ms that free one call, so a single call must now succeed.
        QThread::msleep(600);
        QCOMPARE(lexiconCall(m_service, "GET", "/v1/lexicons", {}, {}, false).status, 200L);
    }

    void lexiconCallsAreSigned()
    {
        const HttpReply unsigned_ = httpRequest("GET", endpointOf(m_service) + "/v1/lexicons");
        QCOMPARE(unsigned_.status, 403L);
        QCOMPARE(errorType(unsigned_), QByteArray("MissingAuthenticationTokenException"));
    }

    // What the tone engine says for "Vocalyne" with the lexicons named, in order.
    void synthesisAppliesLexicons_data()
    {
        QTest::addColumn<QStringList>("lexicons"); // PLS documents, stored as L0, L1, …
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spoken");
        const QString alias = pls(aliasLexeme("Vocalyne", "vocal line"));
        QTest::newRow("alias") << QStringList{alias} << "Say Vocalyne now." << QStringList{"Say", "vocal", "line", "now"};
        QTest::newRow("every occurrence") << QStringList{alias} << "Vocalyne, Vocalyne!"
                                          << QStringList{"vocal", "line", "vocal", "line"};
        QTest::newRow("case as written") << QStringList{alias} << "VOCALYNE vocalyne"
                                         << QStringList{"VOCALYNE", "vocalyne"};
        QTest::newRow("whole words only") << QStringList{alias} << "Vocalynes" << QStringList{"Vocalynes"};
        // The tone engine takes the phoneme string as one word and derives its pitch from the
        // string's UTF-8 bytes. The expected sound is therefore the tone for the IPA text itself.
        QTest::newRow("phoneme") << QStringList{pls(phonemeLexeme("Vocalyne", "\u02C8vo\u028Ak\u0259la\u026An"))}
                                 << "Vocalyne" << QStringList{"\u02C8vo\u028Ak\u0259la\u026An"};
        QTest::newRow("first lexeme wins")
            << QStringList{pls(aliasLexeme("Vocalyne", "first") + aliasLexeme("Vocalyne", "second"))} << "Vocalyne"
            << QStringList{"first"};
        QTest::newRow("first lexicon wins")
            << QStringList{pls(aliasLexeme("Vocalyne", "first")), pls(aliasLexeme("Vocalyne", "second"))}
            << "Vocalyne" << QStringList{"first"};
        // Joanna speaks en-US, so the German lexicon is passed over without an error and the next
        // one supplies the alias, although the German one comes first.
        QTest::newRow("other language skipped")
            << QStringList{pls(aliasLexeme("Vocalyne", "Vokalein"), "de-DE"), pls(aliasLexeme("Vocalyne", "second"))}
            << "Vocalyne" << QStringList{"second"};
        // The "line" that comes from the alias is not looked up again and stays as it is, while
        // the "line" written in the text becomes "LINE". Aliases thus cannot chain or loop.
        QTest::newRow("alias not rewritten")
            << QStringList{pls(aliasLexeme("Vocalyne", "vocal line") + aliasLexeme("line", "LINE"))}
            << "Vocalyne line" << QStringList{"vocal", "line", "LINE"};
        // The blanks between the words of a grapheme may vary, so "New  York" with two blanks
        // still matches. A comma between them breaks the match, and "New, York" is spoken as
        // written.
        QTest::newRow("several words") << QStringList{pls(aliasLexeme("New York", "Big Apple"))}
                                       << "New York, New  York. New, York"
                                       << QStringList{"Big", "Apple", "Big", "Apple", "New", "York"};
        // The name in the mark tag is an attribute and is left alone. The text inside <sub> is
        // kept from the lexicon too, and the tone engine speaks that written text, not the "V"
        // given as its alias.
        QTest::newRow("ssml: text only, sub kept")
            << QStringList{alias}
            << "<speak><mark name=\"Vocalyne\"/><prosody rate=\"fast\">Vocalyne</prosody> "
               "<sub alias=\"V\">Vocalyne</sub></speak>"
            << QStringList{"vocal", "line", "Vocalyne"};
        // Either grapheme finds the lexeme, and the alias is used because it stands before the
        // phoneme.
        QTest::newRow("several graphemes, first pronunciation")
            << QStringList{pls("<lexeme><grapheme>Vocalyne</grapheme><grapheme>VCL</grapheme>"
                               "<alias>vocal line</alias><phoneme>x</phoneme></lexeme>")}
            << "VCL" << QStringList{"vocal", "line"};
    }
    void synthesisAppliesLexicons()
    {
        QFETCH(QStringList, lexicons);
        QFETCH(QString, text);
        QFETCH(QStringList, spoken);
        QJsonArray names;
        // Names are given by position, so the order in the request is the order of the row's
        // documents. Each row stores over the L0 and L1 of earlier rows; an L1 left over does no
        // harm, because a request applies just the lexicons it names.
        for (int i = 0; i < lexicons.size(); ++i) {
            names.append(QStringLiteral("L%1").arg(i));
            QCOMPARE(putLexicon(m_service, names.last().toString(), lexicons[i]).status, 200L);
        }
        QJsonObject fields{{"OutputFormat", "pcm"}, {"VoiceId", "Joanna"}, {"Text", text}, {"LexiconNames", names}};
        if (text.startsWith("<speak>"))
            fields["TextType"] = "ssml";
        const HttpReply reply = synthesize(m_service, requestBody(fields));
        QCOMPARE(reply.status, 200L);
        // In the SSML row the characters outside the tags are "Vocalyne", a blank and "Vocalyne"
        // again, 17 in all. The plain rows bill the whole text. Neither count follows the length
        // of the alias.
        QCOMPARE(reply.header("x-amzn-RequestCharacters").toInt(),
                 text.startsWith("<speak>") ? 17 : int(text.size())); // the written text is billed
        QVERIFY(reply.body == toneWords(spoken, 16000));
    }

    // Speech marks stay on the written words; the time an alias takes moves those after it.
    void marksOfAnAliasedWord()
    {
        QCOMPARE(putLexicon(m_service, "Product", pls(aliasLexeme("Vocalyne", "vocal line"))).status, 200L);
        const HttpReply reply = synthesize(
            m_service, requestBody({{"OutputFormat", "json"}, {"VoiceId", "Joanna"}, {"Text", "Vocalyne is here"},
                                    {"SpeechMarkTypes", QJsonArray{"word"}}, {"LexiconNames", QJsonArray{"Product"}}}));
        QCOMPARE(reply.status, 200L);
        // "vocal line" is two spoken words and takes 500 ms, so "is" starts at 500 instead of 250.
        // The offsets still refer to the written text: 0 to 8 for "Vocalyne", then 9 and 12.
        QCOMPARE(reply.body, QByteArray("{\"time\":0,\"type\":\"word\",\"start\":0,\"end\":8,\"value\":\"Vocalyne\"}\n"
                                        "{\"time\":500,\"type\":\"word\",\"start\":9,\"end\":11,\"value\":\"is\"}\n"
                                        "{\"time\":750,\"type\":\"word\",\"start\":12,\"end\":16,\"value\":\"here\"}\n"));
        // "Product" is stored by now and "Absent" is not. One missing name fails the whole
        // request, and the message must say which one it was.
        const HttpReply missing = synthesize(
            m_service, requestBody({{"OutputFormat", "pcm"}, {"VoiceId", "Joanna"}, {"Text", "hi"},
                                    {"LexiconNames", QJsonArray{"Product", "Absent"}}}));
        QCOMPARE(missing.status, 404L);
        QCOMPARE(errorType(missing), QByteArray("LexiconNotFoundException"));
        QVERIFY(QJsonDocument::fromJson(missing.body).object().value("message").toString().contains("Absent"));
    }

    void failsTheNamedRequest()
    {
        // Requests are numbered from the moment the plan is set, and the statistics start again
        // there too. Otherwise the requests of earlier tests would count, and the total below
        // could not be 3.
        QVERIFY(m_service.setFaults(
            {{"fail", QJsonObject{{"request", 2}, {"status", 503}, {"code", "ServiceUnavailableException"}}}}));
        QList<long> statuses;
        for (int i = 0; i < 3; ++i)
            statuses << synthesize(m_service, pcmBody(QStringLiteral("hi"))).status;
        QCOMPARE(statuses, (QList<long>{200, 503, 200}));
        const QJsonObject stats = m_service.stats();
        QCOMPARE(stats.value("requests").toInt(), 3);
        QCOMPARE(stats.value("succeeded").toInt(), 2);
        QCOMPARE(stats.value("failed").toInt(), 1);
        QCOMPARE(stats.value("lastRequest").toObject().value("Text").toString(), QStringLiteral("hi"));
    }

    void throttlesAboveTheRate()
    {
        QVERIFY(m_service.setFaults({{"throttleRate", 2}}));
        QList<QByteArray> codes;
        for (int i = 0; i < 3; ++i)
            codes << errorType(synthesize(m_service, pcmBody(QStringLiteral("hi"))));
        // The three calls follow each other without a pause; the first two are within the rate and
        // the third is refused at once.
        QCOMPARE(codes, (QList<QByteArray>{"", "", "ThrottlingException"}));
    }

    void addsLatency()
    {
        QVERIFY(m_service.setFaults({{"latencyMs", 400}}));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(synthesize(m_service, pcmBody(QStringLiteral("hi"))).status, 200L);
        // Just the lower bound is checked. An upper bound would fail on a slow or busy machine
        // without saying anything about the added delay.
        QVERIFY(timer.elapsed() >= 400);
    }

    void dropsTheConnectionMidBody()
    {
        // The full reply is 24000 bytes, so a cut after 1000 falls well inside it. The status line
        // has gone out by then, so the status is still 200 and the loss shows in the transfer's
        // error. The plan names request 1, so the second request arrives whole.
        QVERIFY(m_service.setFaults({{"reset", QJsonObject{{"request", 1}, {"afterBytes", 1000}}}}));
        const HttpReply cut = synthesize(m_service, pcmBody(QStringLiteral("Hello big world")));
        QCOMPARE(cut.status, 200L);
        QCOMPARE(cut.error, CURLE_PARTIAL_FILE);
        QCOMPARE(cut.body, toneWords({"Hello", "big", "world"}, 16000).left(1000));
        const HttpReply next = synthesize(m_service, pcmBody(QStringLiteral("Hello big world")));
        QCOMPARE(next.error, CURLE_OK);
        QVERIFY(next.body == toneWords({"Hello", "big", "world"}, 16000));
    }

    void sendsTheBodySlowly()
    {
        QVERIFY(m_service.setFaults({{"slow", QJsonObject{{"chunkBytes", 6000}, {"delayMs", 150}}}}));
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = synthesize(m_service, pcmBody(QStringLiteral("Hello big world")));
        QCOMPARE(reply.error, CURLE_OK);
        QVERIFY(reply.body == toneWords({"Hello", "big", "world"}, 16000));
        // The reply of 24000 bytes goes out in 4 pieces of 6000 with a delay of 150 ms each, so at
        // least 600 ms must pass.
        QVERIFY(timer.elapsed() >= 4 * 150);
    }

    // A control call that gets no answer fails the test that made it; read as zero
    // requests, the missing counts would let "no more than" checks pass on nothing.
    void unansweredStatsFailTheTest()
    {
        PollyLocalProcess gone;
        QVERIFY(gone.start());
        gone.stop();
        // The failure is expected in the check that stats() makes itself. If stats() returned
        // without a failing check, Qt Test would report that the expected failure did not happen,
        // and this test would fail.
        QEXPECT_FAIL("", "a stopped service answers no statistics", Continue);
        gone.stats();
    }

    void controlRefusesBadPlans()
    {
        // Posts without a signature: the control address is not part of the signed API. Going
        // round setFaults() lets the test send malformed plans and see the status itself.
        const auto post = [this](const QByteArray& body) {
            return httpRequest("POST", endpointOf(m_service) + "/_control", {{"Content-Type", "application/json"}}, body)
                .status;
        };
        QCOMPARE(post("[1]"), 400L);
        QCOMPARE(post("{\"fail\":{\"request\":1,\"status\":42}}"), 400L);
        QCOMPARE(post("{\"latencyMs\":-5}"), 400L);
        // A valid value for the field just refused, to show that the refusals above concern the
        // values and not the address or the way of posting.
        QCOMPARE(post("{\"latencyMs\":5}"), 200L);
    }

    void startFlagsSetThePlan()
    {
        PollyLocalProcess flagged;
        // The flags read as request, status and code for --fail and as request and byte count for
        // --reset. Both count the same sequence of requests: the first fails, the second is cut
        // after 10 of its 8000 bytes, and the third arrives whole.
        QVERIFY2(flagged.start({"--fail", "1:500:ServiceFailureException", "--reset", "2:10"}),
                 qPrintable(flagged.errorText()));
        const HttpReply first = synthesize(flagged, pcmBody(QStringLiteral("hi")));
        QCOMPARE(first.status, 500L);
        QCOMPARE(errorType(first), QByteArray("ServiceFailureException"));
        QCOMPARE(synthesize(flagged, pcmBody(QStringLiteral("hi"))).error, CURLE_PARTIAL_FILE);
        QCOMPARE(synthesize(flagged, pcmBody(QStringLiteral("hi"))).body.size(), toneWords({"hi"}, 16000).size());
        QCOMPARE(logUntil(flagged, "SynthesizeSpeech", 3).count("SynthesizeSpeech"), 3);
    }

    // No request of the API is that large: the body is refused unread, and nothing of it is
    // kept for the stats.
    void refusesBodiesLargerThanAnyRequest()
    {
        // Puts a known request on record first. If the statistics still show "hi" after the
        // refusal, nothing of the large body was kept.
        QCOMPARE(synthesize(m_service, pcmBody(QStringLiteral("hi"))).status, 200L);
        const HttpReply reply = synthesize(m_service, pcmBody(QString(200000, QLatin1Char('a'))));
        QCOMPARE(reply.status, 413L);
        QCOMPARE(m_service.stats().value("lastRequest").toObject().value("Text").toString(), QStringLiteral("hi"));
    }

    // Clients that trickle a request, a byte at a time within the read timeout, hold a
    // place only until the deadline; past the places and the waiting room a connection is
    // refused at once; once the tricklers are dropped the service answers again.
    void tricklingClientsAreDropped()
    {
        PollyLocalProcess bounded;
        QVERIFY2(bounded.start({"--max-connections", "2", "--request-deadline-ms", "1500"}, QStringLiteral("tone")),
                 qPrintable(bounded.errorText()));
        // The text is 69 bytes long and is sent one byte every 200 ms, so in the 8 seconds allowed
        // a client sends about 40 of them. It does not even finish its headers, yet it keeps the
        // connection active.
        const QByteArray request = "POST /v1/speech HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n";
        std::vector<RawClient> tricklers(4);
        for (RawClient& client : tricklers)
            QVERIFY(client.connectTo(bounded.port()));
        QTest::qWait(300); // all four taken in: two served, two waiting

        // The fifth connection, with both serving places and both waiting places taken. It is
        // answered without having sent a byte, which shows that the refusal does not wait for a
        // request.
        RawClient refused;
        QVERIFY(refused.connectTo(bounded.port()));
        QVERIFY2(refused.answer(1000).startsWith("HTTP/1.1 503"), "a connection past the waiting room is refused");

        // Each pair is dropped at its deadline, 1.5 s apart.
        QElapsedTimer clock;
        clock.start();
        for (qsizetype sent = 0; clock.elapsed() < 8000; ++sent) {
            // count_if() visits each client once, so one call both sends every open connection its
            // next byte and counts how many are still open. A closed connection counts as false
            // and is left out.
            const auto open = std::count_if(tricklers.begin(), tricklers.end(),
                                            [&](RawClient& client) { return client.send(request.mid(sent % request.size(), 1)); });
            if (open == 0)
                break;
            QTest::qWait(200);
        }
        // Two turns of 1.5 s make about 3 s, but the clock starts after the 300 ms wait and the
        // refused connection, hence the lower bound of 2500. A time near 1.5 s would mean that all
        // four were dropped together.
        QVERIFY2(clock.elapsed() > 2500 && clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(synthesize(bounded, pcmBody(QStringLiteral("hi"))).status, 200L);
    }

    // SIGTERM lets the requests being answered finish, then ends the service with 0; the
    // speech engine's threads do not take the signal.
    void terminateFinishesRequests()
    {
        PollyLocalProcess espeak;
        QVERIFY2(espeak.start({"--latency-ms", "1000"}, QStringLiteral("espeak")), qPrintable(espeak.errorText()));
        // synthesize() blocks, so it runs on its own thread while this one watches the service.
        // The lambda refers to espeak, which is declared before `reply`; the future is destroyed
        // first and waits for the thread, so the process object outlives the request even if a
        // check fails.
        auto reply = std::async(std::launch::async, [&] { return synthesize(espeak, pcmBody(QStringLiteral("Hello."))); });
        // Waits until the service reports the request as being answered. The added latency of 1000
        // ms leaves time to see that; a signal sent earlier might arrive before the request.
        QTRY_COMPARE(espeak.stats().value("inFlight").toInt(), 1);
        QCOMPARE(espeak.terminateAndWait(), 0);
        QCOMPARE(reply.get().status, 200L);
    }

    void espeakSpeaks()
    {
        PollyLocalProcess espeak;
        QVERIFY2(espeak.start({}, QStringLiteral("espeak")), qPrintable(espeak.errorText()));
        const QString sentence = QStringLiteral("Hello, this is a short sentence.");
        const HttpReply wide = synthesize(espeak, pcmBody(sentence, "16000"));
        QCOMPARE(wide.status, 200L);
        // 16000 samples of two bytes make 32000 bytes a second. The bounds are wide because the
        // real length depends on the installed espeak.
        const double seconds = wide.body.size() / 32000.0;
        QVERIFY2(seconds > 0.8 && seconds < 6.0, qPrintable(QString::number(seconds)));
        QVERIFY2(rms(wide.body) > 300, qPrintable(QString::number(rms(wide.body))));

        const HttpReply narrow = synthesize(espeak, pcmBody(sentence, "8000"));
        QCOMPARE(narrow.status, 200L);
        // Half the rate gives half the bytes for the same speech. The two may be resampled
        // slightly differently; 64 bytes at 16000 samples a second is 2 ms.
        QVERIFY(std::abs(narrow.body.size() * 2 - wide.body.size()) < 64);

        const HttpReply marks = synthesize(
            espeak, requestBody({{"OutputFormat", "json"}, {"VoiceId", "Joanna"}, {"TextType", "ssml"},
                                 {"SpeechMarkTypes", QJsonArray{"word", "ssml"}},
                                 {"Text", "<speak>" + sentence + "<break time=\"1s\"/><mark name=\"after\"/>"
                                                                 "Bye.</speak>"}}));
        QCOMPARE(marks.status, 200L);
        QList<qint64> times;
        QStringList values;
        // Each mark ends in a newline, so the split leaves an empty piece at the end, which is
        // skipped.
        for (const QByteArray& line : marks.body.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject mark = QJsonDocument::fromJson(line).object();
            times << mark.value("time").toInteger();
            values << mark.value("value").toString();
        }
        // Checked before the times are used by position: it proves that there are eight marks,
        // that number 5 is "sentence" and that number 6 is the mark "after".
        QCOMPARE(values, (QStringList{"Hello", "this", "is", "a", "short", "sentence", "after", "Bye"}));
        QVERIFY(std::is_sorted(times.begin(), times.end()));
        QVERIFY2(times[6] - times[5] >= 1000, "the break lies between the last word and the mark");
        // `seconds` is the length of the sentence alone. The 2000 ms on top cover the break of one
        // second and the short word after it; a time beyond that would mean the marks drift from
        // the sound.
        QVERIFY(times.last() < qint64(seconds * 1000) + 2000);
    }

    // espeak says an alias, and a phoneme string through its phoneme input: the sound and
    // the time of the words after it change.
    void espeakSpeaksLexicons_data()
    {
        QTest::addColumn<QString>("lexeme");
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("alias") << aliasLexeme("Vocalyne", "vocal line of speech") << "ipa";
        QTest::newRow("ipa") << phonemeLexeme("Vocalyne", "\u02C8b\u0251\u02D0n\u0259n\u0259z\u02CCs\u025B\u026Ats")
                             << "ipa";
        QTest::newRow("x-sampa") << phonemeLexeme("Vocalyne", "\"bA:n@n@z%sEIts") << "x-sampa";
    }
    void espeakSpeaksLexicons()
    {
        QFETCH(QString, lexeme);
        QFETCH(QString, alphabet);
        // All rows share one espeak process, since starting it for each would cost time. init()
        // does not reset this process, so a fault plan set on it would stay in force for the later
        // rows.
        if (!m_espeak) {
            m_espeak = std::make_unique<PollyLocalProcess>();
            QVERIFY2(m_espeak->start({}, QStringLiteral("espeak")), qPrintable(m_espeak->errorText()));
        }
        QCOMPARE(putLexicon(*m_espeak, "Product", pls(lexeme, "en-US", alphabet)).status, 200L);
        const auto speak = [&](const char* format, bool withLexicon) {
            QJsonObject fields{{"OutputFormat", format}, {"VoiceId", "Joanna"}, {"Text", "Vocalyne is here."}};
            if (QByteArray(format) == "json")
                fields["SpeechMarkTypes"] = QJsonArray{"word"};
            if (withLexicon)
                fields["LexiconNames"] = QJsonArray{"Product"};
            const HttpReply reply = synthesize(*m_espeak, requestBody(fields));
            // A failed request becomes an empty array. The check that both recordings are
            // non-empty then fails, so a refusal cannot pass for a changed sound.
            return reply.status == 200 ? reply.body : QByteArray();
        };
        const QByteArray plain = speak("pcm", false);
        const QByteArray said = speak("pcm", true);
        QVERIFY(!plain.isEmpty() && !said.isEmpty());
        QVERIFY2(plain != said, "the lexicon changes the sound");
        const auto secondWordMs = [](const QByteArray& marks) {
            return QJsonDocument::fromJson(marks.split('\n').value(1)).object().value("time").toInteger(-1);
        };
        const qint64 before = secondWordMs(speak("json", false));
        const qint64 after = secondWordMs(speak("json", true));
        QVERIFY(before > 0 && after > 0);
        QVERIFY2(before != after, qPrintable(QStringLiteral("%1 ms either way").arg(before)));
    }

    void awscliIsAccepted()
    {
        VOCALYNE_FIND_TOOL(aws, "aws", "awscli");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto run = [&](const QStringList& arguments, const QByteArray& secret, QByteArray* errors = nullptr) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("AWS_ACCESS_KEY_ID", QString::fromLatin1(m_service.accessKeyId()));
            env.insert("AWS_SECRET_ACCESS_KEY", QString::fromLatin1(secret));
            // synthesize() signs for us-east-1, while this client signs for eu-west-1, so the test
            // also shows that the service accepts another region. Both variables are set so that
            // neither keeps a value from the tester's environment.
            env.insert("AWS_REGION", "eu-west-1");
            env.insert("AWS_DEFAULT_REGION", "eu-west-1");
            // The two paths point to files that do not exist in the temporary directory, and
            // AWS_PROFILE is removed. The client therefore uses the key and secret set above and
            // not the tester's own account settings.
            env.insert("AWS_CONFIG_FILE", dir.filePath("no-config"));
            env.insert("AWS_SHARED_CREDENTIALS_FILE", dir.filePath("no-credentials"));
            env.remove("AWS_PROFILE");
            process.setProcessEnvironment(env);
            process.start(aws, QStringList{"polly", "synthesize-speech", "--endpoint-url", endpointOf(m_service),
                                           "--voice-id", "Joanna"}
                                   + arguments);
            process.waitForFinished(60000);
            if (errors)
                *errors = process.readAllStandardError();
            return process.exitCode();
        };
        const QString pcm = dir.filePath("out.pcm");
        QCOMPARE(run({"--output-format", "pcm", "--text", "hi", pcm}, m_service.secretAccessKey()), 0);
        QFile audio(pcm);
        QVERIFY(audio.open(QIODevice::ReadOnly));
        QVERIFY(audio.readAll() == toneWords({"hi"}, 16000));

        // botocore writes non-ASCII text as \u escapes, surrogate pairs included.
        const QString json = dir.filePath("marks.json");
        QCOMPARE(run({"--output-format", "json", "--speech-mark-types", "word", "--text",
                      QStringLiteral("Gr\u00fc\u00dfe \U0001F600 ok"), json},
                     m_service.secretAccessKey()),
                 0);
        QFile marks(json);
        QVERIFY(marks.open(QIODevice::ReadOnly));
        // "Grüße" is 7 bytes because ü and ß take two each, so the emoji starts at 8 after the
        // blank. It takes four bytes, which puts "ok" at 13. Each word adds 250 ms, the emoji
        // included.
        QCOMPARE(QString::fromUtf8(marks.readAll()),
                 QStringLiteral("{\"time\":0,\"type\":\"word\",\"start\":0,\"end\":7,\"value\":\"Gr\u00fc\u00dfe\"}\n"
                                "{\"time\":250,\"type\":\"word\",\"start\":8,\"end\":12,\"value\":\"\U0001F600\"}\n"
                                "{\"time\":500,\"type\":\"word\",\"start\":13,\"end\":15,\"value\":\"ok\"}\n"));

        QByteArray errors;
        // A wrong secret must make the client exit with an error and name the service's code,
        // which shows that it can read the error reply and not just the successful one.
        QVERIFY(run({"--output-format", "pcm", "--text", "hi", pcm}, "wrong", &errors) != 0);
        QVERIFY2(errors.contains("InvalidSignatureException"), errors.constData());
    }

private:
    PollyLocalProcess m_service;
    std::unique_ptr<PollyLocalProcess> m_espeak; // started by the first test that needs it
};

// Sets up a QCoreApplication, which gives the tests the event loop that QProcess and
// QTest::qWait() need, without requiring a display.
QTEST_GUILESS_MAIN(TestPollyLocal)
#include "test_polly_local.moc"
