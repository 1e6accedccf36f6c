#pragma once

#include "app/service/sdk/SigV4Signer.h"
#include "tools/polly-local/KeyRegistry.h"
#include "tools/polly-local/ServiceError.h"

#include <QByteArray>
#include <QDateTime>
#include <memory>

// Checks a received request's Signature Version 4 against the key pairs this service knows,
// answering failures as the service's front door does. A key that has a session token is
// accepted only with that token in X-Amz-Security-Token, signed, and only until it expires;
// a long-lived key is refused with a token.
class RequestAuthenticator {
public:
    explicit RequestAuthenticator(std::shared_ptr<const KeyRegistry> keys);
    // One long-lived key pair (a token makes it a temporary one that does not expire).
    RequestAuthenticator(QByteArray accessKeyId, QByteArray secretAccessKey, QByteArray sessionToken = {});

    // An unset error when the request is signed with one of our keys, for `service`, and
    // its date is fresh.
    ServiceError check(const SigV4Request& request, const QDateTime& now, const QByteArray& service = "polly") const;
    // The key ID of a request's Authorization header, or empty; for the log and the stats.
    static QByteArray accessKeyIdOf(const SigV4Request& request);

    static constexpr qint64 allowedSkewSeconds = 15 * 60;

private:
    ServiceError checkToken(const SigV4Request& request, const SigV4Authorization& auth, const KeyRegistry::Key& key,
                            const QDateTime& now) const;

    std::shared_ptr<const KeyRegistry> m_keys;
};
