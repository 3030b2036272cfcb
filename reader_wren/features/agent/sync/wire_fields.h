#pragma once

#include "sync_row.h"

#include "utils/ordered_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace wren {

// Readers of the members every wire record has. They throw FormatError for a
// member of the wrong type, so a record is decoded whole or not at all.
namespace WireFields {

// The text form of "id" (a number gives its digits); nullopt when absent,
// empty or not a safe file name.
std::optional<QString> recordId(const morvik::OrderedJson &object);
// "revision" truncated to an integer; 0 when absent.
qint64 revision(const morvik::OrderedJson &object);
// "updatedAt"; nullopt when absent.
std::optional<QString> updatedAt(const morvik::OrderedJson &object);
bool removed(const morvik::OrderedJson &object);
// An integer of epoch milliseconds as a local date-time; `fallbackMs` when absent.
QDateTime time(const morvik::OrderedJson &object, const char *key, qint64 fallbackMs);
std::optional<QDateTime> optionalTime(const morvik::OrderedJson &object, const char *key);
// A number truncated to an integer; nullopt when absent.
std::optional<qint64> truncatedNumber(const morvik::OrderedJson &object, const char *key);

// The row members common to every kind, filled from the object.
template<typename T>
SyncRow<T> row(const QString &id, T record, const morvik::OrderedJson &object, std::optional<QString> etag)
{
    SyncRow<T> row;
    row.id = id;
    row.record = std::move(record);
    row.etag = std::move(etag);
    row.syncStatus = SyncStateEntry::kSynced;
    row.revision = revision(object);
    row.updatedAt = updatedAt(object).value_or(QString());
    row.removed = removed(object);
    return row;
}

} // namespace WireFields

} // namespace wren
