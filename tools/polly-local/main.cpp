// polly-local: a local service that answers the Amazon Polly SynthesizeSpeech API on
// 127.0.0.1, for tests and for offline previews. See README.md for flags and endpoints.

#include "tools/polly-local/EspeakEngine.h"
#include "tools/polly-local/PollyLocalServer.h"
#include "tools/polly-local/SsoPortal.h"
#include "tools/polly-local/StsService.h"
#include "tools/polly-local/ToneEngine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace {

const char* usage =
    "usage: polly-local [--port N] [--engine espeak|tone] [--access-key-id ID] [--secret-access-key SECRET]\n"
    "                   [--session-token TOKEN] [--sso-access-token TOKEN]... [--credential-lifetime SECONDS]\n"
    "                   [--sts-external-id ID]\n"
    "                   [--latency-ms MS] [--throttle-rate PER_SECOND] [--fail N:STATUS:CODE]...\n"
    "                   [--reset N:BYTES]... [--slow N:CHUNK_BYTES:DELAY_MS]...\n"
    "                   [--max-connections N] [--request-deadline-ms MS]\n"
    "The key pair may come from AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN instead.\n"
    "GET /federation/credentials answers as the single sign-on portal for the access tokens given;\n"
    "POST / answers STS AssumeRole; both hand out keys that live --credential-lifetime seconds at most.\n"
    "N is the number of the request a fault hits (1 the first, 0 every request).\n"
    "At most --max-connections (64) are served at once and as many wait; more are refused with 503.\n"
    "A request not read and answered within --request-deadline-ms (30000) loses its connection.\n";

// What the command line and environment settle before anything is started. The fault flags end up
// in one JSON object, which main() hands to the server's fault plan to be checked there.
struct Options {
    int port = 0;
    QByteArray engine = "espeak";
    QByteArray accessKeyId;
    QByteArray secretAccessKey;
    QByteArray sessionToken;
    QByteArrayList ssoAccessTokens;
    qint64 credentialLifetime = 0; // 0: as asked (an hour for single sign-on)
    QByteArray stsExternalId;
    QJsonObject faults;
    BoundedHttpServer::Limits limits;
};

// Overwrites a secret given on the command line, so it is not in /proc/<pid>/cmdline.
QByteArray takeSecret(char* value)
{
    // The copy has to be made before the overwrite. Writing exactly strlen bytes keeps the
    // terminator, so the argument remains a proper string of the same length.
    const QByteArray secret = value;
    std::memset(value, 'x', std::strlen(value));
    return secret;
}

bool readInt(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    // The whole text must be a number: "80x" fails because end stops at the x, and an empty string
    // because end has not moved.
    return end && *end == '\0' && end != text;
}

// "N:A:B" into numbers and words.
QList<QByteArray> fields(const char* text, int count)
{
    // A wrong number of parts gives an empty list, which the callers take as malformed: "5:503"
    // has two parts, so --fail refuses it, while "1:503:SomeCode" has three.
    const QList<QByteArray> parts = QByteArray(text).split(':');
    return parts.size() == count ? parts : QList<QByteArray>();
}

// Returns false for anything it cannot accept, and main() then prints the usage and exits with 1.
// A repeated flag replaces its earlier value, except --sso-access-token and the three fault flags,
// which add up.
bool parseArguments(int argc, char** argv, Options& options)
{
    QJsonArray fail;
    QJsonArray reset;
    QJsonArray slow;
    for (int i = 1; i < argc; ++i) {
        const QByteArray flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        // Past this point every flag takes a value, so a flag at the very end is an error. Help is
        // handled first because it takes none.
        if (i + 1 >= argc)
            return false;
        // Steps over the value so that the loop does not read it as a flag. The pointer is not
        // const because takeSecret() writes through it.
        char* value = argv[++i];
        long long number = 0;
        if (flag == "--port") {
            if (!readInt(value, number) || number < 0 || number > 65535)
                return false;
            options.port = int(number);
        } else if (flag == "--engine") {
            options.engine = value;
            if (options.engine != "espeak" && options.engine != "tone")
                return false;
        } else if (flag == "--access-key-id") {
            options.accessKeyId = value;
        } else if (flag == "--secret-access-key") {
            options.secretAccessKey = takeSecret(value);
        } else if (flag == "--session-token") {
            options.sessionToken = takeSecret(value);
        } else if (flag == "--sso-access-token") {
            options.ssoAccessTokens.append(takeSecret(value));
        } else if (flag == "--credential-lifetime") {
            if (!readInt(value, number) || number < 1)
                return false;
            options.credentialLifetime = number;
        } else if (flag == "--sts-external-id") {
            options.stsExternalId = value;
        } else if (flag == "--max-connections") {
            if (!readInt(value, number) || number < 1 || number > 1024)
                return false;
            options.limits.connections = size_t(number);
        } else if (flag == "--request-deadline-ms") {
            if (!readInt(value, number) || number < 100)
                return false;
            options.limits.requestDeadline = std::chrono::milliseconds(number);
        } else if (flag == "--latency-ms") {
            if (!readInt(value, number) || number < 0)
                return false;
            options.faults["latencyMs"] = number;
        } else if (flag == "--throttle-rate") {
            // Parsed as a fraction, so a rate below one a second, such as 0.5, can be given.
            bool ok = false;
            const double rate = QByteArray(value).toDouble(&ok);
            if (!ok || rate < 0)
                return false;
            options.faults["throttleRate"] = rate;
        } else if (flag == "--fail") {
            const QList<QByteArray> f = fields(value, 3);
            if (f.isEmpty())
                return false;
            fail.append(QJsonObject{{"request", f[0].toLongLong()}, {"status", f[1].toInt()},
                                    {"code", QString::fromUtf8(f[2])}});
        } else if (flag == "--reset") {
            const QList<QByteArray> f = fields(value, 2);
            if (f.isEmpty())
                return false;
            reset.append(QJsonObject{{"request", f[0].toLongLong()}, {"afterBytes", f[1].toLongLong()}});
        } else if (flag == "--slow") {
            const QList<QByteArray> f = fields(value, 3);
            if (f.isEmpty())
                return false;
            slow.append(QJsonObject{{"request", f[0].toLongLong()}, {"chunkBytes", f[1].toInt()},
                                    {"delayMs", f[2].toInt()}});
        } else {
            return false;
        }
    }
    // The lists are added only when a flag filled them, so the plan has no key for a kind of fault
    // that was not asked for.
    if (!fail.isEmpty())
        options.faults["fail"] = fail;
    if (!reset.isEmpty())
        options.faults["reset"] = reset;
    if (!slow.isEmpty())
        options.faults["slow"] = slow;
    // The environment is read after the loop and only for what is still empty, so flags win. Each
    // of the three falls back by itself, and a flag given an empty value counts as not given.
    if (options.accessKeyId.isEmpty())
        options.accessKeyId = qgetenv("AWS_ACCESS_KEY_ID");
    if (options.secretAccessKey.isEmpty())
        options.secretAccessKey = qgetenv("AWS_SECRET_ACCESS_KEY");
    if (options.sessionToken.isEmpty())
        options.sessionToken = qgetenv("AWS_SESSION_TOKEN");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseArguments(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 1;
    }
    // The session token is left out of this test, since a long-lived key pair has none.
    if (options.accessKeyId.isEmpty() || options.secretAccessKey.isEmpty()) {
        std::fputs("polly-local: no key pair (--access-key-id/--secret-access-key or AWS_ACCESS_KEY_ID/"
                   "AWS_SECRET_ACCESS_KEY)\n",
                   stderr);
        return 1;
    }

    // SIGINT and SIGTERM end the service cleanly; one thread waits for them, and no other
    // thread sees them: blocked before any is started, the speech engine's own included.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, and sigwait() below needs the signals blocked in order to
    // collect them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which by default ends the
    // process; ignored, the write just fails and the service carries on.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<SpeechEngine> engine;
    if (options.engine == "tone") {
        engine = std::make_unique<ToneEngine>();
    } else {
        auto espeak = std::make_unique<EspeakEngine>();
        // Started while the pointer still has its concrete type, and before the server exists, so
        // a missing voice data set ends the program before a port is taken.
        if (!espeak->start()) {
            std::fputs("polly-local: espeak-ng cannot start (is espeak-ng-data installed?)\n", stderr);
            return 1;
        }
        engine = std::move(espeak);
    }

    // One registry is shared by the request authenticator, the sign-on portal and the STS service,
    // so a key added through one of them is known to the others.
    auto keys = std::make_shared<KeyRegistry>();
    keys->add({options.accessKeyId, options.secretAccessKey, options.sessionToken, QDateTime()});
    PollyLocalServer server{RequestAuthenticator(keys), std::move(engine), options.limits};
    // A lifetime of 0 means none was set: the portal then gets 3600 seconds, while the STS service
    // below is passed the 0 and goes by what each call asks.
    SsoPortal ssoPortal(keys, options.ssoAccessTokens,
                        options.credentialLifetime > 0 ? options.credentialLifetime : 3600);
    ssoPortal.install(server.http());
    StsService sts(keys, {options.credentialLifetime, options.stsExternalId});
    sts.install(server.http());
    QString planError;
    // A fault plan that is not accepted stops the program here, before the port is bound.
    if (!server.faults().configure(options.faults, planError)) {
        std::fprintf(stderr, "polly-local: %s\n", qPrintable(planError));
        return 1;
    }

    // Bound on this thread before serving starts, so a port in use is reported and ends in exit
    // code 1. The result, not options.port, is the port printed below.
    const int port = server.bind(options.port);
    if (port <= 0) {
        std::fprintf(stderr, "polly-local: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // Tells a server that has already ended from one that has not started yet. Without it the wait
    // below would go on for ever if run() returned before isRunning() was seen as true.
    std::atomic<bool> finished = false;
    std::thread serving([&server, &finished] {
        server.run();
        finished = true;
    });
    while (!server.isRunning() && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (finished) {
        // A std::thread still joinable when destroyed ends the process through std::terminate, so
        // it is joined before returning.
        serving.join();
        std::fputs("polly-local: the server stopped at start\n", stderr);
        return 1;
    }
    // Standard output carries just the port number, and only once the server is running, so a test
    // can read that line and connect at once. The flush matters because output to a pipe is
    // buffered; the readable message goes to stderr.
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "polly-local: %s engine on 127.0.0.1:%d\n", options.engine.constData(), port);

    // Takes its own copy of the signal set. When a signal arrives, stop() is meant to make run()
    // return, which ends the serving thread.
    std::thread waiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    // Blocks here for the life of the service. The server, portal and STS objects are locals of
    // main(), so they must not go away before this thread has ended.
    serving.join();
    // The server may also stop on its own; then the waiter is still blocked.
    waiter.detach();
    return 0;
}
