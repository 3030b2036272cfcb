#pragma once

#include "sync_state_entry.h"

#include "core/database/database_rows.h"
#include "features/library/models/book.h"
#include "features/library/models/highlight.h"

#include <QString>

#include <optional>

namespace wren {

// Books only: the backed-up file of the book, as its sync state records it.
struct SyncRowMeta
{
    std::optional<QString> fileSha256;
    std::optional<qint64> fileSize;

    bool operator==(const SyncRowMeta &) const = default;
};

// A record as the reader hands it to the record sync engine: the record and
// its sync state. For tombstones and orphans the record is rebuilt from the
// entry's wire image, or a placeholder.
template<typename T>
struct SyncRow
{
    QString id;
    T record;
    std::optional<QString> etag;
    QString syncStatus = SyncStateEntry::kPending;
    qint64 revision = 0;
    QString updatedAt;
    bool removed = false;
    SyncRowMeta meta;

    bool operator==(const SyncRow &) const = default;
};

using BookSyncRow = SyncRow<Book>;
using HighlightSyncRow = SyncRow<Highlight>;
using SessionSyncRow = SyncRow<ReadingSession>;

// A local record as a row: the sync state of its entry, or a pending new
// record at revision 0 (updated at `updatedAtWithoutEntry`) when it has none.
template<typename T>
SyncRow<T> localSyncRow(const QString &id, T record, const SyncStateEntry *entry, const QString &updatedAtWithoutEntry)
{
    SyncRow<T> row;
    row.id = id;
    row.record = std::move(record);
    if (entry) {
        row.etag = entry->etag;
        row.syncStatus = entry->status;
        row.revision = entry->revision;
        row.updatedAt = entry->updatedAt;
    } else {
        row.updatedAt = updatedAtWithoutEntry;
    }
    return row;
}

// A remembered record that is no longer local (a tombstone or an orphan), as a row.
template<typename T>
SyncRow<T> rememberedSyncRow(const QString &id, T record, const SyncStateEntry &entry)
{
    SyncRow<T> row = localSyncRow(id, std::move(record), &entry, {});
    row.removed = entry.removed;
    return row;
}

// Ids become remote file names ("<id>.json"): an id that is not one safe path
// segment (empty, ".", "..", a slash or backslash, control characters) never
// travels.
bool isSafeRecordId(const QString &id);

// A file hash from stored or synced text is used in paths only when it is 64
// lower-case hex digits.
bool isSha256Hex(const QString &text);

} // namespace wren
