/*
 * Joins the document machinery to the controller's data and text. Loading and saving go through
 * VocalyneData, and a change in the text storage's QTextDocument is passed on as the document's
 * own contentsChanged. Reverting is a fresh read followed by dropping the history.
 */
#include "app/shell/Document.h"

#include "app/model/DocumentSnapshot.h"
#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"

#include <QFile>
#include <QTextDocument>

Document::Document(QObject* parent)
    : AbstractDocument(parent), controller_(std::make_unique<VocalyneController>())
{
    connect(controller_->textStorage()->document(), &QTextDocument::contentsChanged, this,
            &AbstractDocument::contentsChanged);
}

// Defined here because destroying the unique_ptr needs the complete VocalyneController, which the
// header only declares.
Document::~Document() = default;

QString Document::damagedMessage()
{
    return QStringLiteral("The document could not be opened: it is damaged or not a Vocalyne document.");
}

QString Document::tooLargeMessage()
{
    return QStringLiteral("The document could not be opened: it is damaged (too large once unpacked).");
}

QByteArray Document::dataOfType() const
{
    return controller_->data()->getData();
}

std::function<QByteArray()> Document::snapshotOfType() const
{
    // Taken now, while the returned function may run later. A std::function must be copyable, so
    // its copies share one snapshot through the pointer.
    auto snapshot = std::make_shared<const DocumentSnapshot>(*controller_->data());
    return [snapshot] { return snapshot->fileBytes(); };
}

bool Document::readFromData(const QByteArray& bytes, QString* error)
{
    switch (controller_->data()->readData(bytes)) {
    case VocalyneData::LoadResult::Damaged:
        if (error)
            *error = damagedMessage();
        return false;
    case VocalyneData::LoadResult::TooLarge:
        if (error)
            *error = tooLargeMessage();
        return false;
    // Any result other than the two refusals counts as loaded.
    default:
        return true;
    }
}

qint64 Document::maximumFileSize() const
{
    // The file is the packed XML in Base64 (4/3, with line breaks): even a writer that packs
    // badly (9/8) stays far below twice the unpacked bound.
    return 2 * qint64(VocalyneData::maxUnpackedDocumentSize);
}

bool Document::revertToContentsOfFile(const QString& path, QString* error)
{
    // Leaving here on failure keeps the undo history, which still belongs to the unchanged text.
    if (!readFromFile(path, error))
        return false;
    forgetHistory();
    return true;
}

void Document::forgetHistory()
{
    QTextDocument* text = controller_->textStorage()->document();
    // The text keeps undo stacks of its own, so they are cleared as well as the history held by
    // the base class.
    text->clearUndoRedoStacks();
    text->setModified(false);
    AbstractDocument::forgetHistory();
}
