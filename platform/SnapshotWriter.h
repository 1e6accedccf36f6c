#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes files on a thread of its own, one job at a time in the order they were asked for.
// A write is handed a snapshot (a call that makes the bytes), so making the bytes, compressing
// them included, happens here and not on the caller's thread. Each file is replaced durably and
// atomically (writeFileDurably). Because the order holds, a removal asked after a write is never
// undone by that write.
class SnapshotWriter : public QObject {
    Q_OBJECT
public:
    explicit SnapshotWriter(QObject* parent = nullptr);
    // Finishes every job asked for, then stops the thread.
    ~SnapshotWriter() override;

    void write(const QString& path, std::function<QByteArray()> snapshot, QFileDevice::Permissions permissions);
    void remove(const QString& path);
    // Any other job that must keep its place in the order (a rename, a folder removed).
    void run(std::function<void()> job);
    // Returns once every job asked for so far is done.
    void waitUntilIdle();

signals:
    // From the writer's thread, after each write: `ok` false when the file could not be
    // written (the reason went to the log).
    void written(const QString& path, bool ok);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
