#pragma once

#include "coroutine_waiters.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace wren {

// Keeps one document file on disk in step with a document held in memory.
// schedule() marks the document changed; when no write runs, `snapshot` is
// called on the owner's thread and answers a job that makes the whole content
// from what it captured; a worker thread runs the job and replaces the file
// atomically (temporary file, sync, rename), so the file is always the old or
// the new document. Changes made while a write runs are written together by
// the next one, so a burst of changes costs a few writes, not one each.
class DocumentFileWriter : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<QByteArray()>;

    DocumentFileWriter(QString path, std::function<Job()> snapshot, QObject *parent = nullptr);
    // Waits for the write that runs.
    ~DocumentFileWriter() override;

    const QString &path() const { return m_path; }

    // The document changed; answers the version that holds the change.
    quint64 schedule();
    // True once a write that includes `version` reached the disk, false when
    // that write failed (the next schedule() writes everything again).
    QCoro::Task<bool> waitFor(quint64 version);
    // waitFor() of everything scheduled so far.
    QCoro::Task<bool> flush() { return waitFor(m_scheduled); }
    // Blocks until the scheduled writes are done or `timeoutMs` passed; true
    // when everything scheduled is on disk.
    bool flushBlocking(int timeoutMs);

    // Replaces `path` atomically with `bytes`, creating its folder.
    static bool writeAtomically(const QString &path, const QByteArray &bytes);

private:
    void startNext();
    void finishRunning();

    QString m_path;
    QThreadPool m_pool;
    QFutureWatcher<bool> m_watcher;
    QFuture<bool> m_future;
    std::function<Job()> m_snapshot;
    bool m_pending = false;
    quint64 m_runningVersion = 0;
    bool m_running = false;
    quint64 m_scheduled = 0;
    // Every version up to this one is on disk.
    quint64 m_written = 0;
    // Every version up to this one ended in a failed write, unless written later.
    quint64 m_failed = 0;
    // Released whenever a write ends.
    CoroutineWaiters m_waiters;
};

} // namespace wren
