/*
 * Turns sync state entries and tables into JSON and back. A table keeps a hash for lookup beside a
 * list of ids for order; put() and entryRef() are the only places that add an id, and they add it
 * to both, so the two hold the same ids, each once. Reading a table is all or nothing: an
 * exception from one entry leaves SyncStateTable::fromJson(), and no partly filled table is
 * returned.
 */
#include "sync_state_entry.h"

#include "core/json_fields.h"

#include <cmath>

namespace wren {

using morvik::OrderedJson;
using morvik::toQString;
using morvik::toStd;

namespace {

// A number truncated toward zero; FormatError for anything else or a value
// outside the range of a 64-bit integer.
qint64 truncatedNumber(const OrderedJson &value, const char *key)
{
    if (value.is_number_integer()) {
        // An unsigned value above 9223372036854775807 does not fit the signed result, so it is
        // refused before the conversion.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            throw FormatError(std::string("member \"") + key + "\" is out of range");
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // 3.9 becomes 3 and -3.9 becomes -3; infinities and NaN stay what they are and fail the
        // next check.
        const double truncated = std::trunc(value.get<double>());
        // The bound lies a little below 2^63 (about 9.223e18), from where converting a double to
        // qint64 is undefined. A float of 9.21e18 is therefore refused although it would fit.
        if (std::isfinite(truncated) && std::abs(truncated) < 9.2e18) {
            return qint64(truncated);
        }
        throw FormatError(std::string("member \"") + key + "\" is out of range");
    }
    throw FormatError(std::string("member \"") + key + "\" is not a number");
}

// Treats a null member like a missing one. The pointer leads into `object`, so it must not outlive
// it.
const OrderedJson *present(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

std::shared_ptr<const OrderedJson> sharedJson(OrderedJson json)
{
    return std::make_shared<const OrderedJson>(std::move(json));
}

OrderedJson SyncStateEntry::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["etag"] = etag ? OrderedJson(toStd(*etag)) : OrderedJson(nullptr);
    json["status"] = toStd(status);
    json["rev"] = revision;
    json["updatedAt"] = toStd(updatedAt);
    json["removed"] = removed;
    if (wire) {
        json["wire"] = *wire;
    }
    if (fileSha256) {
        json["fileSha256"] = toStd(*fileSha256);
    }
    if (fileSize) {
        json["fileSize"] = *fileSize;
    }
    return json;
}

SyncStateEntry SyncStateEntry::fromJson(const OrderedJson &json)
{
    if (!json.is_object()) {
        throw FormatError("a sync state entry must be a JSON object");
    }
    SyncStateEntry entry;
    entry.etag = JsonFields::optionalText(json, "etag");
    entry.status = JsonFields::optionalText(json, "status").value_or(kPending);
    if (const OrderedJson *rev = present(json, "rev")) {
        entry.revision = truncatedNumber(*rev, "rev");
    }
    entry.updatedAt = JsonFields::optionalText(json, "updatedAt").value_or(QString());
    entry.removed = JsonFields::optionalBool(json, "removed").value_or(false);
    if (const OrderedJson *wire = present(json, "wire")) {
        if (!wire->is_object()) {
            throw FormatError("member \"wire\" is not an object");
        }
        // Copies the image out of the parsed JSON, so the entry does not depend on `json`
        // afterwards.
        entry.wire = sharedJson(*wire);
    }
    entry.fileSha256 = JsonFields::optionalText(json, "fileSha256");
    if (const OrderedJson *size = present(json, "fileSize")) {
        entry.fileSize = truncatedNumber(*size, "fileSize");
    }
    return entry;
}

bool SyncStateEntry::operator==(const SyncStateEntry &other) const
{
    // Copies of an entry share one image, so comparing pointers first spares the deep comparison;
    // two missing images are equal as well.
    const bool sameWire = wire == other.wire || (wire && other.wire && *wire == *other.wire);
    return sameWire && etag == other.etag && status == other.status && revision == other.revision
        && updatedAt == other.updatedAt && removed == other.removed && fileSha256 == other.fileSha256
        && fileSize == other.fileSize;
}

// The pointer leads into the hash and must not be kept across an insertion, which may move the
// entries.
const SyncStateEntry *SyncStateTable::find(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

SyncStateEntry SyncStateTable::entryOr(const QString &id) const
{
    const SyncStateEntry *entry = find(id);
    return entry ? *entry : SyncStateEntry{};
}

// An id that is already there keeps its place: after "a", "b" and "a" again the order is still
// "a", "b".
void SyncStateTable::put(const QString &id, SyncStateEntry entry)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        m_order.append(id);
        m_entries.insert(id, std::move(entry));
    } else {
        *it = std::move(entry);
    }
}

// Use the reference at once, because adding another id may move the entries.
SyncStateEntry &SyncStateTable::entryRef(const QString &id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        m_order.append(id);
        it = m_entries.insert(id, SyncStateEntry{});
    }
    return *it;
}

OrderedJson SyncStateTable::toJson() const
{
    OrderedJson json = OrderedJson::object();
    for (const QString &id : m_order) {
        json[toStd(id)] = m_entries.value(id).toJson();
    }
    return json;
}

void SyncStateTable::appendJsonText(QByteArray &out) const
{
    out += '{';
    bool first = true;
    for (const QString &id : m_order) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += morvik::dumpJson(OrderedJson(toStd(id)));
        out += ':';
        out += morvik::dumpJson(m_entries.value(id).toJson());
    }
    out += '}';
}

SyncStateTable SyncStateTable::fromJson(const OrderedJson &json)
{
    if (!json.is_object()) {
        throw FormatError("a sync state table must be a JSON object");
    }
    SyncStateTable table;
    for (auto it = json.begin(); it != json.end(); ++it) {
        table.put(toQString(it.key()), SyncStateEntry::fromJson(it.value()));
    }
    return table;
}

// Order counts: the same entries written as "a", "b" and as "b", "a" make unequal tables.
bool SyncStateTable::operator==(const SyncStateTable &other) const
{
    return m_order == other.m_order && m_entries == other.m_entries;
}

} // namespace wren
