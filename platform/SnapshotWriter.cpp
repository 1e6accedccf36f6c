/*
 * Callers append closures to a queue under a mutex, and one worker thread pops and runs them with
 * the mutex released, so queuing never waits on file work.
 */
#include "platform/SnapshotWriter.h"

#include "platform/Diagnostics.h"
#include "platform/DurableFile.h"

#include <QFile>

// The thread starts here and uses the mutex, queue and flags at once, so m_thread must stay the
// last member declared.
SnapshotWriter::SnapshotWriter(QObject* parent)
    : QObject(parent), m_thread([this] { work(); })
{
}

SnapshotWriter::~SnapshotWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SnapshotWriter::write(const QString& path, std::function<QByteArray()> snapshot,
                           QFileDevice::Permissions permissions)
{
    run([this, path, snapshot = std::move(snapshot), permissions] {
        QString error;
        const bool ok = writeFileDurably(path, snapshot(), &error, permissions);
        if (!ok)
            qCWarning(lcVocalyne, "Could not write %s: %s", qPrintable(path), qPrintable(error));
        emit written(path, ok);
    });
}

void SnapshotWriter::remove(const QString& path)
{
    run([path] { QFile::remove(path); });
}

void SnapshotWriter::run(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// Calling this from inside a job would never return, because m_busy stays true until that job
// ends.
void SnapshotWriter::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last job has left it but may still be running, which
    // m_busy shows.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void SnapshotWriter::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to do
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr; // a snapshot's memory goes before the lock is taken again
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
