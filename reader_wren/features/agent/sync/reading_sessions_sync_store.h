#pragma once

#include "reading_session_sync_codec.h"
#include "sync_state_store.h"

#include "cloud/engine/sync_record_store.h"
#include "core/database/app_database.h"

namespace wren {

// The reading_sessions rows of at least one second as the sessions engine sees
// them. A pulled session merges into a local one of the same id by taking the
// larger end, duration and page count; sessions are never deleted.
class ReadingSessionsSyncStore final : public morvik::SyncRecordStore<SessionSyncRow>
{
public:
    ReadingSessionsSyncStore(AppDatabase &database, SyncStateStore &stateStore);

    QCoro::Task<std::vector<SessionSyncRow>> getAllIncludingRemoved() override;
    QString idOf(const SessionSyncRow &row) const override { return row.id; }
    std::optional<QString> etagOf(const SessionSyncRow &row) const override { return row.etag; }
    QString syncStatusOf(const SessionSyncRow &row) const override { return row.syncStatus; }
    QString updatedAtOf(const SessionSyncRow &row) const override { return row.updatedAt; }
    qint64 revisionOf(const SessionSyncRow &row) const override { return row.revision; }
    bool isRemovedOf(const SessionSyncRow &row) const override { return row.removed; }

    QCoro::Task<> persistRemote(SessionSyncRow row) override;
    QCoro::Task<SessionSyncRow> prevailOver(SessionSyncRow row, QString remoteUpdatedAt) override;
    // Never called: a session whose file is gone is uploaded again.
    QCoro::Task<> markLocalRemoved(QString id) override { co_return; }
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision) override;
    QCoro::Task<> clearSyncState() override;

private:
    AppDatabase &m_database;
    SyncStateStore &m_state;
};

} // namespace wren
