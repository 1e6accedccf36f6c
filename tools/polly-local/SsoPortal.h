#pragma once

#include "tools/polly-local/KeyRegistry.h"

#include <QByteArrayList>
#include <httplib.h>
#include <memory>

// The IAM Identity Center portal's GetRoleCredentials (GET /federation/credentials), on
// loopback: an access token it was given stands for a signed-in user, and each call hands
// out a fresh temporary key that the speech service then accepts.
class SsoPortal {
public:
    SsoPortal(std::shared_ptr<KeyRegistry> keys, QByteArrayList accessTokens, qint64 lifetimeSeconds);
    void install(httplib::Server& server);

private:
    void getRoleCredentials(const httplib::Request& request, httplib::Response& response);

    std::shared_ptr<KeyRegistry> m_keys;
    QByteArrayList m_accessTokens;
    qint64 m_lifetimeSeconds;
};
