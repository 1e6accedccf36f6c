#pragma once

// Runs polly-local for a test: a fresh process on a free loopback port with its own key
// pair, the tone engine unless told otherwise, and its control endpoint at hand.
//
//     PollyLocalProcess polly;
//     QVERIFY2(polly.start(), qPrintable(polly.errorText()));
//     polly.setFaults({{"fail", QJsonObject{{"request", 1}, {"status", 500}, {"code", "ServiceFailureException"}}}});
//     ... point a client at polly.endpoint() with polly.accessKeyId() / polly.secretAccessKey() ...
//     QCOMPARE(polly.stats().value("requests").toInt(), 2);

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <curl/curl.h>
#include <optional>

// One "fail" rule of a fault plan: requests number `request` to `request + count - 1`
// (every request when `request` is 0) answer with `status` and the error `code`.
inline QJsonObject failRule(qint64 request, int status, const char* code, qint64 count = 1)
{
    return QJsonObject{{"request", request}, {"count", count}, {"status", status}, {"code", code}};
}

class PollyLocalProcess {
public:
    PollyLocalProcess()
        : m_accessKeyId("AKIDLOCAL" + randomHex(6).toUpper())
        , m_secretAccessKey(randomHex(20))
    {
    }
    ~PollyLocalProcess() { stop(); }
    PollyLocalProcess(const PollyLocalProcess&) = delete;
    PollyLocalProcess& operator=(const PollyLocalProcess&) = delete;

    // Starts the service and waits for the port it prints first. extraArguments go on
    // the command line as they are ("--latency-ms", "200", ...).
    bool start(const QStringList& extraArguments = {}, const QString& engine = QStringLiteral("tone"))
    {
        const QString program = QDir(qEnvironmentVariable("VOCALYNE_BIN_DIR")).filePath("polly-local");
        QStringList arguments = {"--port", "0", "--engine", engine, "--access-key-id", QString::fromLatin1(m_accessKeyId),
                                 "--secret-access-key", QString::fromLatin1(m_secretAccessKey)};
        arguments += extraArguments;
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The log goes to a file: a pipe is drained only by the event loop, and a test that
        // sends many requests without one would fill it and stall the service mid-answer.
        m_process.setStandardErrorFile(m_logDir.filePath("polly-local.log"));
        m_logRead = 0;
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
            return false;
        }
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running || !m_process.waitForReadyRead(10000)) {
                m_error = QStringLiteral("polly-local printed no port: %1")
                              .arg(QString::fromUtf8(standardError()));
                stop();
                return false;
            }
        }
        bool ok = false;
        m_port = m_process.readLine().trimmed().toInt(&ok);
        if (!ok || m_port <= 0) {
            m_error = QStringLiteral("polly-local printed no port");
            stop();
            return false;
        }
        return true;
    }

    // Sends SIGTERM and waits: the exit code of a clean end, -1 when the process crashed or
    // did not end within the wait.
    int terminateAndWait(int waitMs = 10000)
    {
        m_process.terminate();
        if (!m_process.waitForFinished(waitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the service and makes it the one this process, and the programs it starts, talk
    // to (AWS_ENDPOINT_URL_POLLY, AWS_REGION), with a profile of their own under `home`: the
    // folders "config", "data" and "cache" there hold no preferences, credentials or kept
    // answers of the user's.
    bool startAsTheService(const QString& home)
    {
        if (!start())
            return false;
        qputenv("AWS_ENDPOINT_URL_POLLY", endpoint().toEncoded());
        qputenv("AWS_REGION", "us-east-1");
        qputenv("XDG_CONFIG_HOME", QDir(home).filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home).filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(home).filePath("cache").toUtf8());
        return true;
    }

    // The environment of a program the test starts to use this service with the key pair
    // from its environment and a profile of its own under `home` (as startAsTheService).
    QProcessEnvironment clientEnvironment(const QString& home) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
        environment.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
        environment.insert("XDG_CACHE_HOME", QDir(home).filePath("cache"));
        environment.insert("AWS_ENDPOINT_URL_POLLY", QString::fromLatin1(endpoint().toEncoded()));
        environment.insert("AWS_REGION", "us-east-1");
        environment.insert("AWS_ACCESS_KEY_ID", QString::fromLatin1(m_accessKeyId));
        environment.insert("AWS_SECRET_ACCESS_KEY", QString::fromLatin1(m_secretAccessKey));
        return environment;
    }

    int port() const { return m_port; }
    QUrl endpoint() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    const QByteArray& accessKeyId() const { return m_accessKeyId; }
    const QByteArray& secretAccessKey() const { return m_secretAccessKey; }
    QString errorText() const { return m_error; }
    // What the service logged since the last call.
    QByteArray standardError()
    {
        QFile log(m_logDir.filePath("polly-local.log"));
        if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logRead))
            return QByteArray();
        const QByteArray fresh = log.readAll();
        m_logRead += fresh.size();
        return fresh;
    }

    // Replaces the fault plan (and restarts the request numbering and counts).
    bool setFaults(const QJsonObject& plan)
    {
        return call("POST", "/_control", QJsonDocument(plan).toJson(QJsonDocument::Compact)).has_value();
    }
    // {"requests", "succeeded", "failed", "characters", "lastRequest", "inFlight", "maxInFlight"}
    // since the plan was set (inFlight: being worked on now).
    // When the service does not answer, the running test fails here: the empty object this
    // returns then reads as zero requests, which must not pass a "no more than" check.
    QJsonObject stats()
    {
        const std::optional<QByteArray> reply = call("GET", "/_control/stats");
        const QJsonObject stats = reply ? QJsonDocument::fromJson(*reply).object() : QJsonObject();
        if (!stats.contains(QLatin1String("requests")))
            QTest::qFail("polly-local did not answer GET /_control/stats", __FILE__, __LINE__);
        return stats;
    }

private:
    static QByteArray randomHex(int bytes)
    {
        QByteArray raw(bytes, Qt::Uninitialized);
        for (char& c : raw)
            c = char(QRandomGenerator::system()->bounded(256));
        return raw.toHex();
    }

    static size_t collect(char* data, size_t size, size_t count, void* out)
    {
        static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
        return size * count;
    }

    // A plain blocking HTTP call to the control endpoint; the body of a 200, else nothing.
    std::optional<QByteArray> call(const char* method, const char* path, const QByteArray& body = {})
    {
        CURL* curl = curl_easy_init();
        if (!curl)
            return std::nullopt;
        const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)).toLatin1();
        QByteArray reply;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (QByteArray(method) == "POST") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        }
        long status = 0;
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || status != 200)
            return std::nullopt;
        return reply;
    }

    QProcess m_process;
    QTemporaryDir m_logDir;
    qint64 m_logRead = 0;
    QByteArray m_accessKeyId;
    QByteArray m_secretAccessKey;
    int m_port = 0;
    QString m_error;
};
