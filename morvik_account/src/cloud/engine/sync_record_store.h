#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace morvik {

// The host app's local rows of one record kind, as the sync engine sees them.
// `T` is the host's own row type; the engine reads it only through the
// accessors.
template<typename T>
class SyncRecordStore
{
public:
    virtual ~SyncRecordStore() = default;

    // Every record and every tombstone the host still remembers.
    virtual QCoro::Task<std::vector<T>> getAllIncludingRemoved() = 0;

    virtual QString idOf(const T &row) const = 0;
    // The etag of the remote file the row was last synced with.
    virtual std::optional<QString> etagOf(const T &row) const = 0;
    // "pending" when the row has local changes (or a local deletion) to upload.
    virtual QString syncStatusOf(const T &row) const = 0;
    // ISO-8601 UTC text, compared as text.
    virtual QString updatedAtOf(const T &row) const = 0;
    // Raised by every local change.
    virtual qint64 revisionOf(const T &row) const = 0;
    virtual bool isRemovedOf(const T &row) const = 0;

    // Applies a downloaded row and records its etag, revision and updatedAt as
    // synced. A local change that comes in while it runs prevails: the row then
    // stays pending (and is not applied when it came first).
    virtual QCoro::Task<> persistRemote(T row) = 0;
    // The pending `row` prevails over a remote version stamped
    // `remoteUpdatedAt`: answers it as it must go up, stamped after that
    // version, so that the devices holding the remote version take it however
    // their clocks differ.
    virtual QCoro::Task<T> prevailOver(T row, QString remoteUpdatedAt) = 0;
    // Removes the record locally and keeps a pending tombstone.
    virtual QCoro::Task<> markLocalRemoved(QString id) = 0;
    // Records an upload of the row at `uploadedRevision` with the etag the
    // transport returned. A compare-and-set: when the row's revision moved on
    // while the upload ran, the etag is recorded but the row stays pending, so
    // the newer edit goes up with the next pass instead of being lost.
    virtual QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision) = 0;
    // Forgets every etag of this record kind (another drive or folder): the
    // next pass compares every record with what that drive holds.
    virtual QCoro::Task<> clearSyncState() = 0;
};

} // namespace morvik
