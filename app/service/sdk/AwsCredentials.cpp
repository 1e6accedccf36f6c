/*
 * Keeps the secret and the token in private buffers from construction on and overwrites both in
 * the destructor.
 */
#include "app/service/sdk/AwsCredentials.h"

#include <openssl/crypto.h>

namespace {

// A deep copy, so the buffer wiped on destruction is ours alone.
QByteArray ownCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

void wipe(QByteArray& bytes)
{
    // data() would detach from a shared buffer and wipe the new copy instead, hence ownCopy in the
    // constructor. OPENSSL_cleanse is not optimised away as a plain memset before freeing may be.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

} // namespace

AwsCredentials::AwsCredentials(const QByteArray& accessKeyId, const QByteArray& secretAccessKey,
                               const QByteArray& sessionToken, const QDateTime& expiration)
    : m_accessKeyId(accessKeyId)
    , m_secretAccessKey(ownCopy(secretAccessKey))
    , m_sessionToken(ownCopy(sessionToken))
    , m_expiration(expiration.toUTC())
{
}

AwsCredentials::~AwsCredentials()
{
    wipe(m_secretAccessKey);
    wipe(m_sessionToken);
}

bool AwsCredentials::expiresWithin(qint64 marginSeconds, const QDateTime& now) const
{
    // With a margin of 300 and an expiry at 12:00:00 this turns true at 11:55:00 exactly.
    return m_expiration.isValid() && now.addSecs(marginSeconds) >= m_expiration;
}
