#pragma once

#include "tools/polly-local/KeyRegistry.h"
#include "tools/polly-local/RequestAuthenticator.h"

#include <QJsonObject>
#include <httplib.h>
#include <memory>
#include <mutex>

// STS AssumeRole (POST / with a form body, Signature Version 4 for "sts"), on loopback:
// signed with any key the service knows, it hands out a fresh temporary key. The answers
// and errors are STS's XML. With a required external ID set, a call without it is refused.
class StsService {
public:
    struct Options {
        qint64 maxLifetimeSeconds = 0; // 0: as DurationSeconds asks
        QByteArray requiredExternalId;
    };

    StsService(std::shared_ptr<KeyRegistry> keys, Options options);
    void install(httplib::Server& server);
    // The parameters of the last AssumeRole call that was let in, for tests.
    QJsonObject lastCall() const;

private:
    void assumeRole(const httplib::Request& request, httplib::Response& response);

    std::shared_ptr<KeyRegistry> m_keys;
    RequestAuthenticator m_authenticator;
    Options m_options;
    mutable std::mutex m_mutex;
    QJsonObject m_lastCall;
};
