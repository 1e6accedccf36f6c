/*
 * Keeps the copies of each running program in a folder of its own, named by a fresh UUID, with one
 * file per slot and an index that tells which document each belongs to. Writes and removals are
 * handed to the SnapshotWriter, and the lock beside the folder is held as long as the store lives.
 * A folder whose lock can be taken was left behind by a program that has ended: claimLeftCopies()
 * locks it and lists its copies, which are then adopted one by one or discarded. If the store's
 * own folder cannot be set up, m_usable stays false and these operations do nothing.
 */
#include "platform/RecoveryStore.h"

#include "platform/Diagnostics.h"
#include "platform/DurableFile.h"
#include "platform/SnapshotWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>

namespace {

const QString indexName = QStringLiteral("index.json");
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute permission before its owner can reach the files in it.
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnly | QFileDevice::ExeOwner;

// The lock of a program's folder sits beside it, so the lock exists before the folder does
// and another program never finds the folder unlocked while it is being made.
QString lockPathOf(const QString& folder)
{
    return folder + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> lockOf(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(lockPathOf(folder));
    // Only a lock whose program is gone is stale, however long that program has run.
    lock->setStaleLockTime(0);
    return lock;
}

QJsonObject ownerToJson(int slot, const RecoveryStore::Owner& owner)
{
    // The file name of the copy is the key by which readLeftCopies() matches entries to files. The
    // digest is raw bytes, which JSON text cannot hold, hence Base64.
    return {{QStringLiteral("copy"), QString::number(slot) + RecoveryStore::copyFileSuffix()},
            {QStringLiteral("file"), owner.filePath},
            {QStringLiteral("name"), owner.name},
            {QStringLiteral("digest"), QString::fromLatin1(owner.fileDigest.toBase64())}};
}

RecoveryStore::Owner ownerFromJson(const QJsonObject& entry)
{
    return {entry.value(QStringLiteral("file")).toString(), entry.value(QStringLiteral("name")).toString(),
            QByteArray::fromBase64(entry.value(QStringLiteral("digest")).toString().toLatin1())};
}

} // namespace

RecoveryStore::RecoveryStore(const QString& folder, QObject* parent)
    : QObject(parent), m_writer(std::make_unique<SnapshotWriter>()), m_folder(QDir::cleanPath(folder))
{
    if (!makeFolder(m_folder))
        return;
    const QString own = QDir(m_folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_lock = lockOf(own);
    // tryLock(0) does not wait. The lock is taken before the folder is made, so claimLeftCopies()
    // in another program cannot mistake the new, still empty folder for an abandoned one and
    // delete it.
    if (!m_lock->tryLock(0) || !makeFolder(own)) {
        qCWarning(lcVocalyne, "No recovery copies can be kept in %s", qPrintable(m_folder));
        return;
    }
    m_ownFolder = own;
    m_usable = true;
}

RecoveryStore::~RecoveryStore()
{
    releaseClaims();
    // Queued work must be finished before the folder is removed. A folder whose index still has
    // entries stays, for a later run to claim; the lock is let go only after this body, when
    // m_lock is destroyed.
    m_writer->waitUntilIdle();
    if (m_usable && m_index.isEmpty())
        QDir(m_ownFolder).removeRecursively();
}

bool RecoveryStore::makeFolder(const QString& path)
{
    // mkpath() also succeeds for a folder that already exists, so its permissions are set again
    // each time.
    return QDir().mkpath(path) && QFile::setPermissions(path, ownerOnlyFolder);
}

QString RecoveryStore::copyPath(int slot) const
{
    return QDir(m_ownFolder).filePath(QString::number(slot) + copyFileSuffix());
}

void RecoveryStore::writeCopy(int slot, const Owner& owner, std::function<QByteArray()> snapshot)
{
    if (!m_usable)
        return;
    // The index first: a copy is never on disk without the name of its file.
    if (!m_index.contains(slot) || m_index.value(slot) != owner) {
        // Reached for a new slot or a changed owner, such as a document saved under another name.
        // Repeated copies of the same document leave the index alone.
        m_index.insert(slot, owner);
        writeIndex();
    }
    // The snapshot is passed on uncalled, so the bytes are not made here.
    m_writer->write(copyPath(slot), std::move(snapshot), ownerOnly);
}

void RecoveryStore::removeCopy(int slot)
{
    if (!m_usable || !m_index.contains(slot))
        return;
    // The reverse of writeCopy(): the index entry goes only after the removal of the copy has been
    // handed over.
    m_writer->remove(copyPath(slot));
    m_index.remove(slot);
    writeIndex();
}

void RecoveryStore::writeIndex()
{
    QJsonArray entries;
    for (auto entry = m_index.cbegin(); entry != m_index.cend(); ++entry)
        entries.append(ownerToJson(entry.key(), entry.value()));
    // The bytes are made now and captured by value, so later changes to m_index do not reach a
    // write still waiting.
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    m_writer->write(QDir(m_ownFolder).filePath(indexName), [bytes] { return bytes; }, ownerOnly);
}

std::vector<RecoveryStore::LeftCopy> RecoveryStore::claimLeftCopies()
{
    std::vector<LeftCopy> found;
    if (!m_usable)
        return found;
    const QFileInfoList folders = QDir(m_folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (path == m_ownFolder)
            continue;
        std::unique_ptr<QLockFile> lock = lockOf(path);
        if (!lock->tryLock(0))
            continue; // its program is running
        std::vector<LeftCopy> copies = readLeftCopies(path);
        // Nothing to recover, so the folder is cleared away while its lock is still held; the lock
        // ends with this pass of the loop.
        if (copies.empty()) {
            QDir(path).removeRecursively();
            continue;
        }
        found.insert(found.end(), copies.begin(), copies.end());
        // Holding on to the lock keeps other programs from offering the same copies until
        // releaseClaims().
        m_claims.emplace_back(path, std::move(lock));
    }
    // Oldest copy first, across all the folders.
    std::sort(found.begin(), found.end(), [](const LeftCopy& a, const LeftCopy& b) { return a.time < b.time; });
    m_claimedCopies.insert(m_claimedCopies.end(), found.begin(), found.end());
    return found;
}

std::vector<RecoveryStore::LeftCopy> RecoveryStore::readLeftCopies(const QString& folder)
{
    // A missing or unreadable index just leaves this map empty; the copies themselves are found by
    // their suffix.
    QMap<QString, Owner> owners;
    QFile index(QDir(folder).filePath(indexName));
    if (index.open(QIODevice::ReadOnly))
        for (const QJsonValue& entry : QJsonDocument::fromJson(index.readAll()).array())
            owners.insert(entry.toObject().value(QStringLiteral("copy")).toString(), ownerFromJson(entry.toObject()));
    std::vector<LeftCopy> copies;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QLatin1Char('*') + copyFileSuffix()}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        // A copy the index does not know still holds a script: it is offered as never saved.
        Owner owner = owners.value(file.fileName());
        // A copy with a file but no name is called after the file: "/a/song.v2.txt" gives
        // "song.v2".
        if (owner.name.isEmpty())
            owner.name = owner.filePath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(owner.filePath).completeBaseName();
        copies.push_back({file.absoluteFilePath(), owner, file.lastModified()});
    }
    return copies;
}

int RecoveryStore::adoptCopy(const LeftCopy& copy)
{
    if (!m_usable)
        return 0;
    const int slot = newSlot();
    // No work of the writer is left to run while the file is moved.
    m_writer->waitUntilIdle();
    // Moving the file out of the claimed folder is also what spares it from
    // discardClaimedCopies(). On failure it stays where it was, and 0 tells the caller that no
    // slot holds it.
    if (!QFile::rename(copy.copyPath, copyPath(slot)))
        return 0;
    m_index.insert(slot, copy.owner);
    writeIndex();
    return slot;
}

void RecoveryStore::discardClaimedCopies()
{
    // Only the copies are deleted here; releaseClaims() then finds each folder without any and
    // removes the rest.
    for (const auto& [folder, lock] : m_claims)
        for (const QFileInfo& file : QDir(folder).entryInfoList({QLatin1Char('*') + copyFileSuffix()}, QDir::Files))
            QFile::remove(file.absoluteFilePath());
    releaseClaims();
}

void RecoveryStore::releaseClaims()
{
    for (auto& [folder, lock] : m_claims) {
        // A folder that still holds copies is kept and merely unlocked, so they can be claimed
        // again later. An emptied one is removed before the unlock, so no other program can take
        // it halfway.
        if (QDir(folder).entryList({QLatin1Char('*') + copyFileSuffix()}, QDir::Files).isEmpty())
            QDir(folder).removeRecursively();
        lock->unlock();
    }
    m_claims.clear();
    m_claimedCopies.clear();
}

void RecoveryStore::waitUntilIdle()
{
    m_writer->waitUntilIdle();
}
