#pragma once

#include "app/service/sdk/SigV4Signer.h"
#include "tools/polly-local/ServiceError.h"

#include <QByteArray>
#include <QDateTime>

// Checks a received request's Signature Version 4 against the one key pair this service
// knows, answering failures as the service's front door does.
class RequestAuthenticator {
public:
    RequestAuthenticator(QByteArray accessKeyId, QByteArray secretAccessKey);

    // An unset error when the request is signed with our key and its date is fresh.
    ServiceError check(const SigV4Request& request, const QDateTime& now) const;

    static constexpr qint64 allowedSkewSeconds = 15 * 60;

private:
    QByteArray m_accessKeyId;
    QByteArray m_secretAccessKey;
};
