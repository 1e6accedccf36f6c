#pragma once

#include "platform/AbstractDocument.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <optional>

// Tells when another program changes or removes the file of an open document. The file and
// its folder are watched (a program that saves by renaming a new file over the old one leaves
// a watch on the file alone with nothing to watch), bursts of notifications are taken as one,
// and the file's bytes are compared with what the document last read or wrote, so the
// document's own saves and a file written back unchanged say nothing.
class DocumentFileWatcher : public QObject {
    Q_OBJECT
public:
    explicit DocumentFileWatcher(AbstractDocument* document, QObject* parent = nullptr);

    // How long after the last notification the file is looked at.
    static constexpr int settleMilliseconds = 150;

signals:
    // The file now differs from the document's (Changed, Missing) or matches it again
    // (Unchanged); each content of the file is told once.
    void diskStateChanged(AbstractDocument::DiskState state);

private:
    void watchFile();
    void check();

    QPointer<AbstractDocument> m_document;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    std::optional<QByteArray> m_lastSeen; // the digest of the file as last told; none: unreadable
};
