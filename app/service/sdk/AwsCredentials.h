#pragma once

#include <QByteArray>

// Static credentials: an access key ID and a secret access key, never a session token.
// The secret lives in one buffer owned here and is overwritten when the credentials go;
// it is only ever read to derive a signing key. Not copyable, so no stray copy of the
// secret outlives it; share it through std::shared_ptr.
class AwsCredentials {
public:
    AwsCredentials(const QByteArray& accessKeyId, const QByteArray& secretAccessKey);
    ~AwsCredentials();
    AwsCredentials(const AwsCredentials&) = delete;
    AwsCredentials& operator=(const AwsCredentials&) = delete;

    const QByteArray& accessKeyId() const { return m_accessKeyId; }
    const QByteArray& secretAccessKey() const { return m_secretAccessKey; }

private:
    QByteArray m_accessKeyId;
    QByteArray m_secretAccessKey;
};
