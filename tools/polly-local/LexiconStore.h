#pragma once

#include "tools/polly-local/PlsLexicon.h"
#include "tools/polly-local/ServiceError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <chrono>
#include <mutex>
#include <optional>

// The pronunciation lexicons of every account, one account for each access key, as
// PutLexicon, GetLexicon, ListLexicons and DeleteLexicon keep them (in memory, for as long
// as the service runs), with the service's limits: names [0-9A-Za-z]{1,20}, 100 lexicons an
// account, and the four operations' shared quota of 2 calls a second (burst 4). Shared by
// the server threads.
class LexiconStore {
public:
    // An answer's error (unset on success) and, for Get and List, its JSON body.
    struct Answer {
        ServiceError error;
        QJsonObject body;
    };

    // Takes one call of the account's quota; false when the call is over it (throttled).
    bool admit(const QByteArray& account);

    // Stores the body's content under the name; a new name beyond `maxLexicons` is refused.
    // SynthesizeSpeech finds what is put only `delayMs` later.
    Answer put(const QByteArray& account, const QString& name, const QByteArray& body, int maxLexicons,
               int delayMs = 0);
    Answer get(const QByteArray& account, const QString& name) const;
    // One page, in name order, from `nextToken` (empty for the first page).
    Answer list(const QByteArray& account, const QString& nextToken) const;
    Answer remove(const QByteArray& account, const QString& name);

    // The named lexicons in the order named, or nullopt with `error` set for the first
    // name the account does not have.
    std::optional<QList<PlsLexicon>> resolve(const QByteArray& account, const QStringList& names,
                                             ServiceError& error) const;

    static constexpr int pageSize = 10;
    static constexpr double callsPerSecond = 2;
    static constexpr double burst = 4;

private:
    struct Stored {
        QString content;
        PlsLexicon lexicon;
        QDateTime lastModified;
        std::chrono::steady_clock::time_point usable; // by SynthesizeSpeech, from then on
    };
    struct Quota {
        double tokens = burst;
        std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();
    };

    static QJsonObject attributes(const QString& name, const Stored& stored);

    mutable std::mutex m_mutex;
    QMap<QByteArray, QMap<QString, Stored>> m_accounts;
    QMap<QByteArray, Quota> m_quotas;
};
