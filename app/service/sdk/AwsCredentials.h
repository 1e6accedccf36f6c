#pragma once

#include <QByteArray>
#include <QDateTime>

// One set of credentials: an access key ID, a secret access key and, for temporary
// credentials, a session token and the time they expire. The secret and the token live in
// buffers owned here and are overwritten when the credentials go; they are only ever read
// to sign. Not copyable, so no stray copy outlives them; share them through std::shared_ptr.
class AwsCredentials {
public:
    AwsCredentials(const QByteArray& accessKeyId, const QByteArray& secretAccessKey,
                   const QByteArray& sessionToken = {}, const QDateTime& expiration = {});
    ~AwsCredentials();
    AwsCredentials(const AwsCredentials&) = delete;
    AwsCredentials& operator=(const AwsCredentials&) = delete;

    const QByteArray& accessKeyId() const { return m_accessKeyId; }
    const QByteArray& secretAccessKey() const { return m_secretAccessKey; }
    const QByteArray& sessionToken() const { return m_sessionToken; }
    // Invalid for credentials that do not expire.
    const QDateTime& expiration() const { return m_expiration; }

    // True when they expire within `margin` seconds of `now` (or have expired).
    bool expiresWithin(qint64 marginSeconds, const QDateTime& now) const;

private:
    QByteArray m_accessKeyId;
    QByteArray m_secretAccessKey;
    QByteArray m_sessionToken;
    QDateTime m_expiration;
};
