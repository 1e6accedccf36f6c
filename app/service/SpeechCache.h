#pragma once

#include "app/service/sdk/SynthesizeSpeechRequest.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The service's answers kept on disk, so that a request built again is not paid for again.
// An entry is addressed by a SHA-256 of every request field that shapes the answer; the
// name of the mark that opens every request is left out (it names the build, is silent and
// makes no timing item), so an unchanged script built again finds all its answers.
//
// Each entry is its own file, written atomically and read back only when its checksum
// holds; a damaged one is removed and reads as missing. Reading an entry marks it used (its
// modification time), and the least recently used go when the folder outgrows its bound.
// Several threads and several processes may use one folder at once: entries never change
// once written, and eviction and clearing take a lock file. The folder and its parts are
// the user's alone (0700); a folder that cannot be made so is not used.
class SpeechCache {
public:
    // How a build uses the cache: Use looks up and stores, Refresh (Force Build) only stores,
    // Bypass neither looks up nor stores.
    enum class Mode { Use, Refresh, Bypass };

    static constexpr qint64 defaultLimitBytes = qint64(1) << 30;

    SpeechCache(const QString& folder, qint64 limitBytes = defaultLimitBytes);
    ~SpeechCache();
    SpeechCache(const SpeechCache&) = delete;
    SpeechCache& operator=(const SpeechCache&) = delete;

    // <user cache folder>/vocalyne/speech (XDG_CACHE_HOME, else ~/.cache), or a folder beside
    // it for a service at an overridden endpoint; null when there is no such place.
    static QString defaultFolder();
    // The process's cache in the default folder, bounded by the preference; made on first use.
    static std::shared_ptr<SpeechCache> shared();

    // Hex SHA-256 of the request's answer-shaping fields. The lexicons a request names stand
    // in by `pronunciations`, a digest of the entries that bear on its text (empty: none), so
    // a changed pronunciation misses only for the texts that hold its written form.
    static QByteArray key(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations = {});

    // The stored answer to the request, verified; none when there is none or it was damaged.
    std::optional<QByteArray> lookup(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations = {});
    // Whether an answer is stored (not read, not verified, not marked used).
    bool contains(const SynthesizeSpeechRequest& request, const QByteArray& pronunciations = {}) const;
    // Stores a successful answer; false when it could not be written whole.
    bool store(const SynthesizeSpeechRequest& request, const QByteArray& answer, const QByteArray& pronunciations = {});
    // Removes every entry.
    bool clear();
    // Removes the least recently used entries until the folder holds at most 90% of the bound,
    // when it holds more than the bound.
    void evict();

    const QString& folder() const { return m_folder; }
    qint64 limitBytes() const { return m_limit; }
    // Whether the folder is there and private; a cache that is not usable stores nothing.
    bool isUsable() const { return m_usable; }
    // Bytes and entries in the folder now.
    struct Usage {
        qint64 bytes = 0;
        qint64 entries = 0;
    };
    Usage usage() const;

private:
    QString entryPath(const QByteArray& key) const;
    bool makePrivateFolder(const QString& path) const;
    int openEntryFolder(const QByteArray& hexKey) const;
    bool writeEntry(const QByteArray& hexKey, const QByteArray& bytes);

    QString m_folder;
    qint64 m_limit;
    bool m_usable = false;
    int m_folderFd = -1; // the folder, for looking names up in it
    std::mutex m_evictionMutex;
    std::atomic<qint64> m_estimate{-1}; // bytes in the folder as last counted plus stored since
    std::atomic<int> m_storesSinceCount{0};
};
