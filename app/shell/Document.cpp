#include "app/shell/Document.h"

#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"

#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

Document::Document(QObject* parent)
    : QObject(parent), controller_(std::make_unique<VocalyneController>())
{
}

Document::~Document() = default;

QString Document::damagedMessage()
{
    return QStringLiteral("The document could not be opened: it is damaged or not a Vocalyne document.");
}

QString Document::tooLargeMessage()
{
    return QStringLiteral("The document could not be opened: it is damaged (too large once unpacked).");
}

bool Document::readFromData(const QByteArray& bytes)
{
    if (bytes.isNull())
        return false;
    keptBytes_ = bytes;
    return true;
}

QByteArray Document::takeKeptBytes()
{
    return std::exchange(keptBytes_, QByteArray());
}

QByteArray Document::dataOfType() const
{
    return controller_->data()->getData();
}

static bool readFile(const QString& path, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The document could not be opened: %1.").arg(file.errorString());
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The document could not be read: %1.").arg(file.errorString());
        return false;
    }
    if (bytes.isNull())
        bytes = QByteArray(""); // an empty file is damaged, not absent
    return true;
}

bool Document::readFromFile(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!readFile(path, bytes, error))
        return false;
    switch (controller_->data()->readData(bytes)) {
    case VocalyneData::LoadResult::Damaged:
        if (error)
            *error = damagedMessage();
        return false;
    case VocalyneData::LoadResult::TooLarge:
        if (error)
            *error = tooLargeMessage();
        return false;
    default:
        return true;
    }
}

bool Document::writeToFile(const QString& path, QString* error) const
{
    // Unbuffered, so a short write (a full disk) shows in the count instead of a cut file
    // being moved into place.
    const QByteArray bytes = dataOfType();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        if (error) {
            const QString why = file.error() == QFileDevice::NoError ? QStringLiteral("not every byte could be written")
                                                                     : file.errorString();
            *error = QStringLiteral("The document could not be saved: %1.").arg(why);
        }
        return false;
    }
    return true;
}

bool Document::revertToContentsOfFile(const QString& path, QString* error)
{
    if (!readFromFile(path, error))
        return false;
    QTextDocument* text = controller_->textStorage()->document();
    text->clearUndoRedoStacks();
    text->setModified(false);
    return true;
}
