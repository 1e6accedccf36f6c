#include "platform/AbstractDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

AbstractDocument::AbstractDocument(QObject* parent)
    : QObject(parent), m_changeCount(&m_undoManager)
{
    connect(&m_changeCount, &ChangeCount::documentEditedChanged, this, &AbstractDocument::editedChanged);
}

AbstractDocument::~AbstractDocument() = default;

bool AbstractDocument::readFromFile(const QString& path, QString* error)
{
    // A pipe would block the open and a device never ends: only a regular file is a document.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (error)
            *error = QStringLiteral("The document could not be opened: it is not a regular file.");
        return false;
    }
    if (status.st_size > maximumFileSize()) {
        if (error)
            *error = fileTooLargeMessage();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The document could not be opened: %1.").arg(file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The document could not be read: %1.").arg(file.errorString());
        return false;
    }
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty file is a damaged document, not a missing one
    if (!readFromData(bytes, error))
        return false;
    setFilePath(path);
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    return true;
}

bool AbstractDocument::saveToFile(const QString& path, QString* error)
{
    if (!writeToFile(path, error))
        return false;
    setFilePath(path);
    m_changeCount.updateChangeCount(ChangeCount::ChangeCleared);
    emit saved();
    return true;
}

bool AbstractDocument::writeToFile(const QString& path, QString* error) const
{
    const QByteArray bytes = dataOfType();
    // Unbuffered, so a short write (a full disk) shows in the count instead of a cut file
    // being moved into place.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
        && file.commit();
    if (!written) {
        if (error) {
            const QString why = file.error() == QFileDevice::NoError ? QStringLiteral("not every byte could be written")
                                                                     : file.errorString();
            *error = QStringLiteral("The document could not be saved: %1.").arg(why);
        }
        return false;
    }
    return true;
}

bool AbstractDocument::revertToSaved(QString* error)
{
    if (m_filePath.isEmpty())
        return false;
    if (!readFromFile(m_filePath, error))
        return false;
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
    return QFileInfo(m_filePath).completeBaseName();
}

void AbstractDocument::setUntitledName(const QString& name)
{
    m_untitledName = name;
    emit displayNameChanged();
}

void AbstractDocument::setFilePath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute == m_filePath)
        return;
    m_filePath = absolute;
    emit displayNameChanged();
}
