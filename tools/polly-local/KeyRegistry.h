#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <mutex>
#include <optional>

// Every key pair the service accepts: the one it was started with (with its session token,
// when given one) and the temporary ones its single sign-on portal and STS hand out.
// Shared by the server threads.
class KeyRegistry {
public:
    struct Key {
        QByteArray accessKeyId;
        QByteArray secretAccessKey;
        QByteArray sessionToken; // empty for a long-lived key
        QDateTime expiration;    // invalid for a long-lived key
    };

    void add(const Key& key);
    std::optional<Key> find(const QByteArray& accessKeyId) const;
    // A new temporary key ("ASIA…") with a token, valid for `lifetimeSeconds` from now.
    Key issue(qint64 lifetimeSeconds);

private:
    mutable std::mutex m_mutex;
    QMap<QByteArray, Key> m_keys;
};
