#pragma once

#include "tools/polly-local/FaultPlan.h"
#include "tools/polly-local/RequestAuthenticator.h"
#include "tools/polly-local/SpeechEngine.h"

#include <httplib.h>
#include <memory>

// The HTTP side: POST /v1/speech (SynthesizeSpeech), and the unsigned control endpoint
// for tests (POST /_control sets the fault plan, GET /_control and GET /_control/stats
// read it back). Listens on 127.0.0.1 only.
class PollyLocalServer {
public:
    PollyLocalServer(RequestAuthenticator authenticator, std::unique_ptr<SpeechEngine> engine);

    FaultPlan& faults() { return m_faults; }
    // The bound port (a free one for 0), or -1 when the port cannot be had.
    int bind(int port);
    // Serves until stop(); call after bind().
    bool run();
    void stop();
    bool isRunning() const { return m_http.is_running(); }

    static constexpr size_t largestBody = 128 * 1024;

private:
    void synthesize(const httplib::Request& request, httplib::Response& response);
    void control(const httplib::Request& request, httplib::Response& response);
    void controlState(const httplib::Request& request, httplib::Response& response);
    void stats(const httplib::Request& request, httplib::Response& response);
    static bool fromLoopback(const httplib::Request& request, httplib::Response& response);

    httplib::Server m_http;
    RequestAuthenticator m_authenticator;
    std::unique_ptr<SpeechEngine> m_engine;
    FaultPlan m_faults;
};
