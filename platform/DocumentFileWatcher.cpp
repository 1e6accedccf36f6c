/*
 * Notifications from the watcher only start a timer; check() then reads the file's digest and
 * compares it with m_lastSeen. That digest comes from the document after a read or save, and from
 * the disk after a reported change. watchFile() must therefore run whenever the document and its
 * file agree again.
 */
#include "platform/DocumentFileWatcher.h"

#include <QFileInfo>

DocumentFileWatcher::DocumentFileWatcher(AbstractDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    m_settle.setSingleShot(true);
    // Each notification restarts the timer: with some at 0, 100 and 200 ms, the file is looked at
    // once, at 350 ms.
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &DocumentFileWatcher::check);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    // Read, saved or reverted: the document and its file agree again, maybe under a new name.
    connect(document, &AbstractDocument::saved, this, &DocumentFileWatcher::watchFile);
    connect(document, &AbstractDocument::displayNameChanged, this, &DocumentFileWatcher::watchFile);
    watchFile();
}

void DocumentFileWatcher::watchFile()
{
    if (!m_document)
        return;
    const QString path = m_document->filePath();
    // Taken even when the path is unchanged, or the document's own save would be told as a foreign
    // change.
    m_lastSeen = m_document->fileDigest();
    if (path == m_path)
        return;
    // Qt warns when asked to remove an empty list of paths.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path = path;
    if (path.isEmpty())
        return;
    m_watcher.addPath(QFileInfo(path).absolutePath());
    m_watcher.addPath(path);
}

void DocumentFileWatcher::check()
{
    if (!m_document || m_path.isEmpty())
        return;
    // The watch is renewed before the digest is read, so a write that follows the read still
    // brings a notification.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path); // replaced by a rename: watch the new file
    const std::optional<QByteArray> onDisk = AbstractDocument::digestOfFile(m_path);
    if (onDisk == m_lastSeen)
        return;
    m_lastSeen = onDisk;
    emit diskStateChanged(m_document->diskState());
}
