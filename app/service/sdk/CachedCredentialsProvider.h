#pragma once

#include "app/service/sdk/CredentialsProvider.h"

#include <QString>
#include <functional>
#include <mutex>

// Keeps what another provider fetched until it is about to expire, then fetches again. One
// fetch at a time: callers that arrive while one runs wait for it and share its result, so
// two passes of a build and two windows that share this object fetch once. When a refresh
// fails and the kept credentials have not expired yet, they are used meanwhile. Nothing is
// written anywhere.
class CachedCredentialsProvider : public CredentialsProvider {
public:
    explicit CachedCredentialsProvider(std::unique_ptr<CredentialsProvider> provider,
                                       qint64 refreshMarginSeconds = defaultRefreshMarginSeconds);
    CredentialsOutcome fetch() override;

    // The provider every caller with the same key shares while any of them holds it; made by
    // `make` when none is held.
    static std::shared_ptr<CachedCredentialsProvider>
    shared(const QString& key, const std::function<std::unique_ptr<CredentialsProvider>()>& make);

    // Five minutes ahead: a build started then still ends well before the expiry, and it is
    // well inside the shortest lifetime STS hands out (fifteen minutes).
    static constexpr qint64 defaultRefreshMarginSeconds = 5 * 60;

private:
    std::unique_ptr<CredentialsProvider> m_provider;
    qint64 m_refreshMarginSeconds;
    std::mutex m_mutex;
    CredentialsOutcome m_kept;
};
