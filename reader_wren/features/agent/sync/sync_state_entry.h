#pragma once

#include "utils/ordered_json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace wren {

// What the sync keeps about one record beside the app's own data: the etag of
// the remote file it was last synced with, whether it waits for upload, its
// change counter and time, whether it was deleted, and its last wire image.
// A value: operations make changed copies.
struct SyncStateEntry
{
    static inline const QString kPending = QStringLiteral("pending");
    static inline const QString kSynced = QStringLiteral("synced");
    // A pulled highlight whose book is not in the library yet.
    static inline const QString kOrphan = QStringLiteral("orphan");

    std::optional<QString> etag;
    QString status = kPending;
    qint64 revision = 0;
    // Sync time text (sync_time.h); empty when unknown.
    QString updatedAt;
    bool removed = false;
    // Shared and never changed in place, so copies of a large state stay cheap.
    std::shared_ptr<const morvik::OrderedJson> wire;
    // Books only: the backed-up file's lower-case hex SHA-256 and its size.
    std::optional<QString> fileSha256;
    std::optional<qint64> fileSize;

    bool isPending() const { return status == kPending; }

    // Keys in this order: etag, status, rev, updatedAt, removed, then wire,
    // fileSha256 and fileSize only when set.
    morvik::OrderedJson toJson() const;
    // Throws FormatError for a value that is not an object or a member of the
    // wrong type; absent members take the defaults of a new entry.
    static SyncStateEntry fromJson(const morvik::OrderedJson &json);

    bool operator==(const SyncStateEntry &other) const;
};

std::shared_ptr<const morvik::OrderedJson> sharedJson(morvik::OrderedJson json);

// One table of the sync state: entries by record id, in the order the ids were
// first written.
class SyncStateTable
{
public:
    const SyncStateEntry *find(const QString &id) const;
    // The entry of `id`, or a new default entry.
    SyncStateEntry entryOr(const QString &id) const;
    void put(const QString &id, SyncStateEntry entry);
    // The entry of `id` to change in place; a new default entry when missing.
    SyncStateEntry &entryRef(const QString &id);

    const QStringList &ids() const { return m_order; }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }

    // The entries as one JSON object, id → entry, in order.
    morvik::OrderedJson toJson() const;
    // The same as compact JSON text, appended to `out` in one linear pass.
    void appendJsonText(QByteArray &out) const;
    // Throws FormatError when `json` is not an object or an entry is unreadable.
    static SyncStateTable fromJson(const morvik::OrderedJson &json);

    bool operator==(const SyncStateTable &other) const;

private:
    QStringList m_order;
    QHash<QString, SyncStateEntry> m_entries;
};

} // namespace wren
