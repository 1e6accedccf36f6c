#pragma once

#include "platform/ChangeCount.h"
#include "platform/UndoManager.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

// One document as the document machinery sees it: where its file is, what it is called, its
// undo history and whether it differs from its file. Subclasses say how the document turns
// into file bytes and back; reading, saving and reverting go through here, so every document
// saves atomically (a failed save leaves the old file whole and the document edited) and
// reports a damaged file without changing anything.
class AbstractDocument : public QObject {
    Q_OBJECT
public:
    explicit AbstractDocument(QObject* parent = nullptr);
    ~AbstractDocument() override;

    // The file bytes of the current state.
    virtual QByteArray dataOfType() const = 0;
    // Replaces the document from file bytes; false with a one-line reason when they are no
    // document of this kind, the document then unchanged.
    virtual bool readFromData(const QByteArray& bytes, QString* error) = 0;
    // The current state taken now, as a call that turns it into file bytes on any thread: a
    // copy can be written while the document goes on changing. By default the bytes themselves;
    // a document whose bytes take long to make takes a cheaper snapshot here.
    virtual std::function<QByteArray()> snapshotOfType() const;
    // The largest file a document of this kind can be read from; a larger one is refused
    // unread, with this reason.
    virtual qint64 maximumFileSize() const { return std::numeric_limits<qint64>::max(); }
    virtual QString fileTooLargeMessage() const { return QStringLiteral("The document could not be opened: it is too large."); }

    // Reads the file; the document then belongs to it and is unedited.
    bool readFromFile(const QString& path, QString* error = nullptr);
    // Writes the file through a temporary one; on success the document belongs to that file
    // and is unedited, on failure nothing changes.
    bool saveToFile(const QString& path, QString* error = nullptr);
    // Writes a copy: the document stays with its own file and its edited state.
    bool writeToFile(const QString& path, QString* error = nullptr) const;
    // Reads the document's own file again and forgets its undo history.
    bool revertToSaved(QString* error = nullptr);
    // Reads a copy kept elsewhere of a document that belongs to `filePath` (empty for one never
    // saved), whose file was `fileDigest` when it was last read or saved. The document is then
    // edited: its own file does not hold it.
    bool readFromCopy(const QString& copyPath, const QString& filePath, const QByteArray& fileDigest,
                      QString* error = nullptr);

    // Whether the file is still what this document last read or wrote.
    enum class DiskState { Unchanged, Changed, Missing };
    Q_ENUM(DiskState)
    DiskState diskState() const;
    // A digest of the file's bytes as last read or written (empty for a document never saved).
    QByteArray fileDigest() const { return m_fileDigest; }
    static QByteArray digestOf(const QByteArray& bytes);
    // The digest of a file's bytes; none when it cannot be read.
    static std::optional<QByteArray> digestOfFile(const QString& path);

    // Empty for a document never saved.
    QString filePath() const { return m_filePath; }
    // The file name without its extension, or the untitled name given by the machinery.
    QString displayName() const;
    void setUntitledName(const QString& name);

    UndoManager* undoManager() { return &m_undoManager; }
    ChangeCount* changeCount() { return &m_changeCount; }
    bool isDocumentEdited() const { return m_changeCount.isDocumentEdited(); }
    void updateChangeCount(ChangeCount::ChangeKind kind) { m_changeCount.updateChangeCount(kind); }

signals:
    void editedChanged(bool edited);
    void displayNameChanged();
    // After a save or revert: the text's undo coalescing must break (see ChangeCount).
    void saved();
    // Anything of the document changed: typing, a step of its own, an undo or redo.
    void contentsChanged();

protected:
    void setFilePath(const QString& path);
    // After a revert: every undo step is gone. Subclasses with a history of their own (the
    // text's) forget that too.
    virtual void forgetHistory();

private:
    static bool writeBytes(const QString& path, const QByteArray& bytes, QString* error);
    // The file's bytes, refused when it is no regular file or larger than any document.
    std::optional<QByteArray> readBytes(const QString& path, QString* error) const;

    QString m_filePath;
    QString m_untitledName;
    QByteArray m_fileDigest;
    UndoManager m_undoManager;
    ChangeCount m_changeCount;
};
