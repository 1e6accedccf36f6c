#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class AbstractDocument;

// The documents of the application: making new ones ("Untitled", "Untitled 2", ...), opening
// files (a file already open is not opened twice: its window is raised instead), the list of
// recently opened files, and the order of open documents. It knows no windows: whoever shows
// documents listens to documentAdded, documentRemoved and raiseRequested, and asks the user
// the questions of closing and quitting (those need sheets).
class DocumentController : public QObject {
    Q_OBJECT
public:
    using DocumentFactory = std::function<AbstractDocument*()>;
    static constexpr int maximumRecentDocuments = 10;

    // `settingsPath` is the INI file that keeps the recent documents (none kept when empty).
    DocumentController(DocumentFactory factory, const QString& settingsPath, QObject* parent = nullptr);
    ~DocumentController() override;

    // A new, untitled document, added to the open ones.
    AbstractDocument* newDocument();
    // The document of the file: the open one (raiseRequested is emitted for it), else a new
    // document read from the file. Null with the reader's one-line reason when the file cannot
    // be read; nothing is added then.
    AbstractDocument* openDocument(const QString& path, QString* error = nullptr);
    // A document read from a copy kept elsewhere (see AbstractDocument::readFromCopy): edited,
    // with its file when it had one, else untitled. Null with the reason when the copy cannot
    // be read.
    AbstractDocument* openCopy(const QString& copyPath, const QString& filePath, const QByteArray& fileDigest,
                               QString* error = nullptr);
    // The open document whose file this is, or null.
    AbstractDocument* documentForPath(const QString& path) const;
    // Lets go of a document (its window has closed); the document is deleted later.
    void closeDocument(AbstractDocument* document);
    std::vector<AbstractDocument*> documents() const;
    std::vector<AbstractDocument*> editedDocuments() const;

    // Most recent first, at most ten, only files that still exist.
    QStringList recentDocuments() const;
    void noteRecentDocument(const QString& path);
    void clearRecentDocuments();

    // "Untitled" for the first untitled document, then "Untitled 2", "Untitled 3", ...
    QString nextUntitledName();

signals:
    void documentAdded(AbstractDocument* document);
    void documentRemoved(AbstractDocument* document);
    void raiseRequested(AbstractDocument* document);
    void recentDocumentsChanged();

private:
    void add(AbstractDocument* document);
    void storeRecent(const QStringList& paths);

    DocumentFactory m_factory;
    QString m_settingsPath;
    std::vector<QPointer<AbstractDocument>> m_documents;
    int m_untitledCount = 0;
};
