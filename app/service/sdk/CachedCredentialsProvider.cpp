/*
 * Puts a mutex-guarded memory of the last good outcome in front of another provider, and lets
 * callers share one such object by key.
 */
#include "app/service/sdk/CachedCredentialsProvider.h"

#include <QDateTime>
#include <QMap>

CachedCredentialsProvider::CachedCredentialsProvider(std::unique_ptr<CredentialsProvider> provider,
                                                     qint64 refreshMarginSeconds)
    : m_provider(std::move(provider))
    , m_refreshMarginSeconds(refreshMarginSeconds)
{
}

CredentialsOutcome CachedCredentialsProvider::fetch()
{
    std::lock_guard lock(m_mutex);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Credentials without an expiry pass this test for good, so they are fetched once.
    if (m_kept.isSuccess() && !m_kept.credentials->expiresWithin(m_refreshMarginSeconds, now))
        return m_kept;
    CredentialsOutcome fresh = m_provider->fetch();
    if (fresh.isSuccess()) {
        m_kept = fresh;
        return fresh;
    }
    // Margin 0 asks whether they still work now: the refresh starts early so that a failed one can
    // fall back on them.
    if (m_kept.isSuccess() && !m_kept.credentials->expiresWithin(0, now))
        return m_kept;
    return fresh;
}

std::shared_ptr<CachedCredentialsProvider>
CachedCredentialsProvider::shared(const QString& key, const std::function<std::unique_ptr<CredentialsProvider>()>& make)
{
    static std::mutex mutex;
    static QMap<QString, std::weak_ptr<CachedCredentialsProvider>> held;
    std::lock_guard lock(mutex);
    // When the key is already held, make is ignored, so the key must tell apart all setups that
    // differ.
    if (std::shared_ptr<CachedCredentialsProvider> existing = held.value(key).lock())
        return existing;
    for (auto it = held.begin(); it != held.end();)
        it = it->expired() ? held.erase(it) : std::next(it);
    // make runs under the static mutex and must not call shared itself, which would deadlock.
    auto made = std::make_shared<CachedCredentialsProvider>(make());
    held.insert(key, made);
    return made;
}
