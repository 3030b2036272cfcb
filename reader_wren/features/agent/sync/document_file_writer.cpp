/*
 * Writes a changing document with at most one write running, and tracks progress by version
 * numbers. schedule() raises the version, startNext() hands a snapshot to the worker, and
 * finishRunning() books the result and starts the next write if one is pending. Apart from the job
 * itself, the state is touched on the owner's thread.
 */
#include "document_file_writer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

DocumentFileWriter::DocumentFileWriter(QString path, std::function<Job()> snapshot, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_snapshot(std::move(snapshot))
{
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &DocumentFileWriter::finishRunning);
}

DocumentFileWriter::~DocumentFileWriter()
{
    m_pool.waitForDone();
    // They find the writer gone and give up.
    m_waiters.release();
}

bool DocumentFileWriter::writeAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // After a short write, cancelling makes commit() return false and leaves the old file in
    // place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
    }
    return file.commit();
}

quint64 DocumentFileWriter::schedule()
{
    m_pending = true;
    ++m_scheduled;
    startNext();
    return m_scheduled;
}

void DocumentFileWriter::startNext()
{
    if (m_running || !m_pending) {
        return;
    }
    m_pending = false;
    // The write covers everything scheduled so far: if versions 2 and 3 arrive while 1 is being
    // written, the next write carries 3 and also satisfies a waiter for 2.
    m_runningVersion = m_scheduled;
    m_running = true;
    m_future = QtConcurrent::run(&m_pool, [path = m_path, job = m_snapshot()] { return writeAtomically(path, job()); });
    m_watcher.setFuture(m_future);
}

void DocumentFileWriter::finishRunning()
{
    // A late signal of a write that flushBlocking() already took in.
    if (!m_running || !m_future.isFinished()) {
        return;
    }
    m_running = false;
    if (m_future.result()) {
        m_written = std::max(m_written, m_runningVersion);
    } else {
        m_failed = std::max(m_failed, m_runningVersion);
    }
    startNext();
    m_waiters.release();
}

QCoro::Task<bool> DocumentFileWriter::waitFor(quint64 version)
{
    QPointer<DocumentFileWriter> self(this);
    // `self` is tested first, so no member is read once the writer is gone.
    while (self && m_written < version) {
        // A failed write held this version and nothing newer, which would
        // include it, is on its way.
        if (m_failed >= version && !m_running && !m_pending) {
            co_return false;
        }
        co_await m_waiters.next();
    }
    co_return bool(self);
}

bool DocumentFileWriter::flushBlocking(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while ((m_running || m_pending) && !deadline.hasExpired()) {
        if (!m_running) {
            startNext();
            continue;
        }
        if (!m_pool.waitForDone(int(std::max<qint64>(0, deadline.remainingTime())))) {
            break;
        }
        // Called directly because the finished signal needs the event loop, which is blocked here.
        // It also starts a pending write, which the loop then waits for.
        finishRunning();
    }
    return !m_running && !m_pending && m_written >= m_scheduled;
}

} // namespace wren
