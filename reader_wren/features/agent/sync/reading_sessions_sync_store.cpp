/*
 * Joins two sources for the sessions engine: the reading_sessions table holds the sessions
 * themselves, and the sync state store holds their etags, revisions and pending marks. Reading
 * combines both into rows. A pulled session is merged into the table first and recorded in the
 * sync state afterwards, while upload results and resets touch the sync state alone.
 */
#include "reading_sessions_sync_store.h"

#include "sync_time.h"

#include <algorithm>

namespace wren {

ReadingSessionsSyncStore::ReadingSessionsSyncStore(AppDatabase &database, SyncStateStore &stateStore)
    : m_database(database)
    , m_state(stateStore)
{
}

QCoro::Task<std::vector<SessionSyncRow>> ReadingSessionsSyncStore::getAllIncludingRemoved()
{
    const SyncStateTable table = m_state.readTable(SyncTable::sessions);
    auto query = m_database.run([](SqliteSession &session) {
        std::vector<ReadingSession> sessions;
        // Sessions under one second stay out of sync here, matching the check on pulled ones in
        // persistRemote.
        for (const SqlRow &row :
             session.query(QStringLiteral("SELECT * FROM reading_sessions WHERE duration_seconds >= 1 ORDER BY start_ms ASC"))) {
            sessions.push_back(ReadingSession::map(row));
        }
        return sessions;
    });
    std::vector<ReadingSession> sessions = co_await std::move(query);
    std::vector<SessionSyncRow> rows;
    rows.reserve(sessions.size());
    for (ReadingSession &session : sessions) {
        // A session whose id fails the check is left out of the engine's view but stays in the
        // local table.
        if (!isSafeRecordId(session.id)) {
            continue;
        }
        // The id and the end time are taken out first because the call below moves the session
        // away, and the order in which its arguments are evaluated is not fixed.
        const QString id = session.id;
        const QString ended = syncTimeTextFromMs(session.endMs);
        rows.push_back(localSyncRow(id, std::move(session), table.find(id), ended));
    }
    co_return rows;
}

QCoro::Task<> ReadingSessionsSyncStore::persistRemote(SessionSyncRow row)
{
    // The merge keeps the larger of both, so a session that grew here
    // meanwhile loses nothing; it keeps its pending mark and goes up next.
    const quint64 checked = m_state.localChanges(SyncTable::sessions, row.id);
    // A removed or zero-length record leaves the table untouched, yet it is still recorded as
    // pulled below.
    if (!row.removed && row.record.durationSeconds > 0) {
        // The database work owns this copy, so the row stays whole for the version recorded after
        // the wait.
        const ReadingSession remote = row.record;
        auto merge = m_database.run([remote](SqliteSession &session) {
            // One transaction spans the lookup and the write, so the values compared are still
            // current when the larger ones are stored.
            session.transaction([&] {
                const SqlRows found = session.query(
                    QStringLiteral("SELECT end_ms, duration_seconds, pages_turned FROM reading_sessions WHERE id = ?"),
                    {remote.id});
                if (found.empty()) {
                    session.execute(QStringLiteral("INSERT INTO reading_sessions (id, book_id, book_title, date, start_ms, "
                                                   "end_ms, duration_seconds, pages_turned) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                                                   "ON CONFLICT(id) DO UPDATE SET book_id = excluded.book_id, "
                                                   "book_title = excluded.book_title, date = excluded.date, "
                                                   "start_ms = excluded.start_ms, end_ms = excluded.end_ms, "
                                                   "duration_seconds = excluded.duration_seconds, "
                                                   "pages_turned = excluded.pages_turned"),
                                    {remote.id, remote.bookId, remote.bookTitle, remote.date, remote.startMs, remote.endMs,
                                     remote.durationSeconds, remote.pagesTurned});
                    return;
                }
                const qint64 endMs = found.front().integer(QStringLiteral("end_ms"));
                const qint64 seconds = found.front().integer(QStringLiteral("duration_seconds"));
                const qint64 pages = found.front().integer(QStringLiteral("pages_turned"));
                // Nothing is written when the local session is at least as long and ends at least
                // as late. Otherwise each column takes its own maximum: local 600 s ending at 9000
                // with 12 pages and remote 900 s ending at 8000 with 10 pages give 900 s, 9000 and
                // 12. Book, title, date and start keep their local values.
                if (seconds < remote.durationSeconds || endMs < remote.endMs) {
                    session.execute(QStringLiteral("UPDATE reading_sessions SET end_ms = ?, duration_seconds = ?, "
                                                   "pages_turned = ? WHERE id = ?"),
                                    {std::max(endMs, remote.endMs), std::max(seconds, remote.durationSeconds),
                                     std::max(pages, remote.pagesTurned), remote.id});
                }
            });
        });
        co_await std::move(merge);
    }
    const SyncStateStore::PulledVersion version{row.etag, row.revision, row.updatedAt};
    // Reached only if the merge succeeded: an exception from the wait above leaves this version
    // unrecorded. The change count was read before the merge, so a local change made during the
    // wait can still be told apart.
    co_await m_state.recordPulled(SyncTable::sessions, row.id, checked, SyncStateStore::PullOutcome::synced, version);
}

QCoro::Task<SessionSyncRow> ReadingSessionsSyncStore::prevailOver(SessionSyncRow row, QString remoteUpdatedAt)
{
    // The decision rests on the sync state and the two update times, so the sessions table is not
    // consulted and the helper's task is returned as it is.
    return prevailingRow(m_state, SyncTable::sessions, std::move(row), std::move(remoteUpdatedAt));
}

QCoro::Task<> ReadingSessionsSyncStore::markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision)
{
    // The revision that was uploaded goes along with the etag, as the session may have changed
    // again while the upload ran.
    co_await m_state.markUploaded(SyncTable::sessions, id, etag, uploadedRevision);
}

QCoro::Task<> ReadingSessionsSyncStore::clearSyncState()
{
    // Only the bookkeeping for sessions is cleared; the reading sessions themselves stay in the
    // database.
    co_await m_state.clearSyncState(SyncTable::sessions);
}

} // namespace wren
