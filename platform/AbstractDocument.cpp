/*
 * Moves a document between memory and disk, with subclasses converting it to and from bytes.
 * Reading goes through readBytes and then readFromData, saving through dataOfType and then
 * writeBytes. Digest, path and change count are updated only after those steps succeed, so a
 * failure leaves them as they were. The digest kept then is what diskState later compares with the
 * file.
 */
#include "platform/AbstractDocument.h"

#include "platform/DurableFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

// m_undoManager is declared before m_changeCount, so it is built before the count that takes its
// address and destroyed after it; keep that order.
AbstractDocument::AbstractDocument(QObject* parent)
    : QObject(parent), m_changeCount(&m_undoManager)
{
    connect(&m_changeCount, &ChangeCount::documentEditedChanged, this, &AbstractDocument::editedChanged);
    connect(&m_undoManager, &UndoManager::changed, this, &AbstractDocument::contentsChanged);
}

AbstractDocument::~AbstractDocument() = default;

std::optional<QByteArray> AbstractDocument::readBytes(const QString& path, QString* error) const
{
    // A pipe would block the open and a device never ends: only a regular file is a document.
    struct stat status {};
    // A failed stat, as for a missing file, keeps the zeroed size and falls through to open(),
    // which supplies the reason.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (error)
            *error = QStringLiteral("The document could not be opened: it is not a regular file.");
        return std::nullopt;
    }
    if (status.st_size > maximumFileSize()) {
        if (error)
            *error = fileTooLargeMessage();
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The document could not be opened: %1.").arg(file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no failure result and may return only part of the file, so the error state
    // decides.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The document could not be read: %1.").arg(file.errorString());
        return std::nullopt;
    }
    return bytes;
}

bool AbstractDocument::readFromFile(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readBytes(path, error);
    if (!bytes || !readFromData(*bytes, error))
        return false;
    m_fileDigest = digestOf(*bytes);
    setFilePath(path);
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    return true;
}

bool AbstractDocument::readFromCopy(const QString& copyPath, const QString& filePath, const QByteArray& fileDigest,
                                    QString* error)
{
    const std::optional<QByteArray> bytes = readBytes(copyPath, error);
    if (!bytes || !readFromData(*bytes, error))
        return false;
    // The digest passed in is kept, not the copy's, so diskState compares the document's own file
    // with what was last read or saved.
    m_fileDigest = fileDigest;
    if (!filePath.isEmpty())
        setFilePath(filePath);
    forgetHistory();
    // Clearing gives a known unedited start, then one change makes the document edited. Both
    // follow forgetHistory, so emptying the undo manager the count was built on cannot alter the
    // result.
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    m_changeCount.updateChangeCount(ChangeCount::ChangeDone);
    return true;
}

bool AbstractDocument::saveToFile(const QString& path, QString* error)
{
    // Made once, so the digest describes exactly the bytes written.
    const QByteArray bytes = dataOfType();
    if (!writeBytes(path, bytes, error))
        return false;
    m_fileDigest = digestOf(bytes);
    setFilePath(path);
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    emit saved();
    return true;
}

bool AbstractDocument::writeToFile(const QString& path, QString* error) const
{
    return writeBytes(path, dataOfType(), error);
}

bool AbstractDocument::writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    QString why;
    if (writeFileDurably(path, bytes, &why))
        return true;
    if (error)
        *error = QStringLiteral("The document could not be saved: %1.").arg(why);
    return false;
}

std::function<QByteArray()> AbstractDocument::snapshotOfType() const
{
    // dataOfType runs now, on the calling thread; the returned call only hands out the stored
    // bytes.
    return [bytes = dataOfType()] { return bytes; };
}

AbstractDocument::DiskState AbstractDocument::diskState() const
{
    if (m_filePath.isEmpty())
        return DiskState::Unchanged;
    const std::optional<QByteArray> onDisk = digestOfFile(m_filePath);
    // A file that exists but cannot be read counts as Changed. One rewritten with identical bytes
    // is Unchanged, because digests are compared and not file times.
    if (!onDisk)
        return QFileInfo::exists(m_filePath) ? DiskState::Changed : DiskState::Missing;
    return *onDisk == m_fileDigest ? DiskState::Unchanged : DiskState::Changed;
}

std::optional<QByteArray> AbstractDocument::digestOfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

QByteArray AbstractDocument::digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool AbstractDocument::revertToSaved(QString* error)
{
    // With no file to read, the result is false and error is left untouched.
    if (m_filePath.isEmpty())
        return false;
    if (!readFromFile(m_filePath, error))
        return false;
    // Steps recorded against the replaced content must not be undone into the new one. The count
    // is cleared again once they are gone.
    forgetHistory();
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    emit saved();
    return true;
}

void AbstractDocument::forgetHistory()
{
    m_undoManager.removeAllActions();
}

QString AbstractDocument::displayName() const
{
    if (m_filePath.isEmpty())
        return m_untitledName;
    // Only the last extension goes: "mix.final.txt" shows as "mix.final".
    return QFileInfo(m_filePath).completeBaseName();
}

void AbstractDocument::setUntitledName(const QString& name)
{
    m_untitledName = name;
    emit displayNameChanged();
}

void AbstractDocument::setFilePath(const QString& path)
{
    // Absolute, so a later change of working directory cannot make it mean another file, and a
    // relative path to the same place emits nothing.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute == m_filePath)
        return;
    m_filePath = absolute;
    emit displayNameChanged();
}
