/*
 * Keeps accepted keys in a map by access key id and makes temporary ones from the system's random
 * generator.
 */
#include "tools/polly-local/KeyRegistry.h"

#include <QRandomGenerator>

namespace {

// `bytes` must be a multiple of 4: the buffer is filled in 32-bit words, and a remainder would
// stay uninitialized.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toBase64(QByteArray::OmitTrailingEquals);
}

} // namespace

void KeyRegistry::add(const Key& key)
{
    std::lock_guard lock(m_mutex);
    m_keys.insert(key.accessKeyId, key);
}

std::optional<KeyRegistry::Key> KeyRegistry::find(const QByteArray& accessKeyId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_keys.constFind(accessKeyId);
    return it == m_keys.cend() ? std::nullopt : std::optional(*it);
}

KeyRegistry::Key KeyRegistry::issue(qint64 lifetimeSeconds)
{
    Key key;
    // 12 bytes make 16 base64 characters, so the id has 20 with its prefix.
    key.accessKeyId = "ASIA" + randomText(12).toUpper().replace('+', 'X').replace('/', 'Y').left(16);
    key.secretAccessKey = randomText(32).left(40);
    key.sessionToken = randomText(96);
    // Whole seconds, as the services state expiry times.
    key.expiration = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + lifetimeSeconds, Qt::UTC);
    add(key);
    return key;
}
