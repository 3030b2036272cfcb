/*
 * Opens the SQLite file on first need and closes it once the worker has finished. The outcome of
 * the first opening, session or error, is kept and given to later callers.
 */
#include "connection.h"

#include <sqlite3.h>

namespace wren {

DatabaseConnection::DatabaseConnection(PathResolver filePath, Preparer prepare)
    : m_filePath(std::move(filePath))
    , m_prepare(std::move(prepare))
{
    // One thread that never expires: the connection is used from one worker
    // only, and QThreadPool runs equal-priority work first in, first out.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

DatabaseConnection::~DatabaseConnection()
{
    // Answers are dropped first, then the queued work runs out; only after that is no callable
    // left that could still use the handle closed below.
    dropAnswersInFlight();
    m_worker.waitForDone();
    if (m_session) {
        sqlite3_close_v2(m_session->handle());
    }
}

bool DatabaseConnection::wasOpened() const
{
    return m_opened.load();
}

SqliteSession &DatabaseConnection::openedSession()
{
    if (m_session) {
        return *m_session;
    }
    if (m_openError) {
        std::rethrow_exception(m_openError);
    }
    sqlite3 *handle = nullptr;
    try {
        const QString path = m_filePath();
        m_opened = true;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
            throw DatabaseError(QStringLiteral("无法打开数据库文件：%1").arg(message).toStdString());
        }
        sqlite3_busy_timeout(handle, 5000);
        SqliteSession session(handle);
        m_prepare(session);
        // Stored only after the preparation succeeded: if that throws, the handle is closed and
        // just the error is kept.
        m_session.emplace(session);
        return *m_session;
    } catch (...) {
        // SQLite can hand back a handle even when opening fails, and it has to be closed too.
        if (handle) {
            sqlite3_close_v2(handle);
        }
        m_openError = std::current_exception();
        throw;
    }
}

} // namespace wren
