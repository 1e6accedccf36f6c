#pragma once

#include "tools/polly-local/BoundedHttpServer.h"
#include "tools/polly-local/FaultPlan.h"
#include "tools/polly-local/LexiconStore.h"
#include "tools/polly-local/RequestAuthenticator.h"
#include "tools/polly-local/SpeechEngine.h"

#include <httplib.h>
#include <memory>
#include <mutex>

// The HTTP side: POST /v1/speech (SynthesizeSpeech), the lexicon operations under
// /v1/lexicons (PutLexicon, GetLexicon, ListLexicons, DeleteLexicon), and the unsigned control endpoint
// for tests (POST /_control sets the fault plan, GET /_control and GET /_control/stats
// read it back; the stats name the key of the last request let in). Listens on 127.0.0.1 only.
class PollyLocalServer {
public:
    PollyLocalServer(RequestAuthenticator authenticator, std::unique_ptr<SpeechEngine> engine,
                     BoundedHttpServer::Limits limits = {});

    FaultPlan& faults() { return m_faults; }
    // The bound port (a free one for 0), or -1 when the port cannot be had.
    int bind(int port);
    // Serves until stop(); call after bind().
    bool run();
    void stop();
    bool isRunning() const { return m_http.is_running(); }
    // For services that share the port (the single sign-on portal, STS).
    httplib::Server& http() { return m_http; }

    // A received request as the signature sees it.
    static SigV4Request signedView(const httplib::Request& request);
    // False, after answering 403, for a client that is not on this machine.
    static bool fromLoopback(const httplib::Request& request, httplib::Response& response);

    static constexpr size_t largestBody = 128 * 1024;

private:
    void synthesize(const httplib::Request& request, httplib::Response& response);
    void lexiconCall(const QByteArray& operation, const httplib::Request& request, httplib::Response& response);
    LexiconStore::Answer runLexiconCall(const QByteArray& operation, const QByteArray& account,
                                        const httplib::Request& request);
    void control(const httplib::Request& request, httplib::Response& response);
    void controlState(const httplib::Request& request, httplib::Response& response);
    void stats(const httplib::Request& request, httplib::Response& response);

    BoundedHttpServer m_http;
    RequestAuthenticator m_authenticator;
    std::unique_ptr<SpeechEngine> m_engine;
    FaultPlan m_faults;
    LexiconStore m_lexicons;
    std::mutex m_lastKeyMutex;
    QByteArray m_lastAccessKeyId; // of the last request let in
};
