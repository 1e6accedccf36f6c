/*
 * Each document comes from the factory, is read or named first, and then goes through add(), which
 * takes ownership, lists it and announces it. A failed read deletes the document before that
 * point, so listeners never hear of it. Closing runs the other way: off the list, announced, then
 * deleted later. The recent files live in the INI file alone and are read again at each request,
 * while opening and saving both feed them through noteRecentDocument().
 */
#include "platform/DocumentController.h"

#include "platform/AbstractDocument.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace {

const QString recentKey = QStringLiteral("recentDocuments");

// Lets two spellings of one file compare equal, such as a symbolic link and its target.
// canonicalFilePath() is empty for a file that does not exist, so the absolute path stands in
// then; otherwise all missing files would compare equal.
QString canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

} // namespace

DocumentController::DocumentController(DocumentFactory factory, const QString& settingsPath, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_settingsPath(settingsPath)
{
}

DocumentController::~DocumentController() = default;

AbstractDocument* DocumentController::newDocument()
{
    AbstractDocument* document = m_factory();
    document->setUntitledName(nextUntitledName());
    add(document);
    return document;
}

AbstractDocument* DocumentController::openDocument(const QString& path, QString* error)
{
    if (AbstractDocument* open = documentForPath(path)) {
        emit raiseRequested(open);
        return open;
    }
    AbstractDocument* document = m_factory();
    if (!document->readFromFile(path, error)) {
        delete document;
        return nullptr;
    }
    add(document);
    noteRecentDocument(path);
    return document;
}

AbstractDocument* DocumentController::openCopy(const QString& copyPath, const QString& filePath,
                                               const QByteArray& fileDigest, QString* error)
{
    AbstractDocument* document = m_factory();
    if (!document->readFromCopy(copyPath, filePath, fileDigest, error)) {
        delete document;
        return nullptr;
    }
    // The name is taken only after a successful read, so a failed one uses up no untitled number.
    if (filePath.isEmpty())
        document->setUntitledName(nextUntitledName());
    add(document);
    // Whoever shows the document may have settled its state while setting up: it is still not
    // what its file holds.
    if (!document->isDocumentEdited())
        document->updateChangeCount(ChangeCount::ChangeDone);
    return document;
}

AbstractDocument* DocumentController::documentForPath(const QString& path) const
{
    const QString wanted = canonical(path);
    for (const QPointer<AbstractDocument>& document : m_documents)
        if (document && !document->filePath().isEmpty() && canonical(document->filePath()) == wanted)
            return document;
    return nullptr;
}

void DocumentController::closeDocument(AbstractDocument* document)
{
    const auto found = std::find(m_documents.begin(), m_documents.end(), document);
    if (found == m_documents.end())
        return;
    // Off the list before the signal, so a listener that calls documents() no longer sees it.
    // deleteLater() keeps the object alive while listeners still use the pointer. A document not
    // listed, as on a second close, is ignored.
    m_documents.erase(found);
    emit documentRemoved(document);
    document->deleteLater();
}

std::vector<AbstractDocument*> DocumentController::documents() const
{
    std::vector<AbstractDocument*> open;
    for (const QPointer<AbstractDocument>& document : m_documents)
        if (document)
            open.push_back(document);
    return open;
}

std::vector<AbstractDocument*> DocumentController::editedDocuments() const
{
    std::vector<AbstractDocument*> edited;
    for (AbstractDocument* document : documents())
        if (document->isDocumentEdited())
            edited.push_back(document);
    return edited;
}

QStringList DocumentController::recentDocuments() const
{
    if (m_settingsPath.isEmpty())
        return {};
    // Missing files take up no place: of ten stored paths with three gone, seven are returned.
    QStringList existing;
    for (const QString& path : QSettings(m_settingsPath, QSettings::IniFormat).value(recentKey).toStringList())
        if (QFileInfo::exists(path) && existing.size() < maximumRecentDocuments)
            existing.append(path);
    return existing;
}

void DocumentController::noteRecentDocument(const QString& path)
{
    // Moves the path to the front without duplicates. With ten paths stored, a new one makes
    // eleven and the oldest is cut. Files that have vanished are already filtered out here, so
    // storing drops them for good.
    QStringList paths = recentDocuments();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    storeRecent(paths.mid(0, maximumRecentDocuments));
}

void DocumentController::clearRecentDocuments()
{
    storeRecent({});
}

QString DocumentController::nextUntitledName()
{
    // The count only grows: after "Untitled" is closed, the next name is still "Untitled 2".
    ++m_untitledCount;
    return m_untitledCount == 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(m_untitledCount);
}

void DocumentController::add(AbstractDocument* document)
{
    document->setParent(this);
    // Listed and connected before documentAdded, so a listener can already find the document
    // through documents() or documentForPath().
    m_documents.emplace_back(document);
    connect(document, &AbstractDocument::saved, this, [this, document] { noteRecentDocument(document->filePath()); });
    emit documentAdded(document);
}

void DocumentController::storeRecent(const QStringList& paths)
{
    if (m_settingsPath.isEmpty())
        return;
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(recentKey, paths);
    // Written out before the signal, because listeners read the list back through a QSettings of
    // their own.
    settings.sync();
    emit recentDocumentsChanged();
}
