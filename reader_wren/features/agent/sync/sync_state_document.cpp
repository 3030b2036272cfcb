/*
 * Reads and writes the sync state text and carries along the members it cannot interpret. Each
 * member has a place in m_members, which fixes the order and holds raw values; a table that could
 * be read lives in m_tables, with a null in its place in the list. parse() makes that split,
 * setTable() and mutableTable() move a table to the readable side, and encode() joins the two
 * again. A table is unreadable when its name is in the list but its slot is empty.
 */
#include "sync_state_document.h"

#include <algorithm>
#include <stdexcept>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

SyncStateDocument SyncStateDocument::fresh()
{
    SyncStateDocument document;
    // Going through setTable() also enters the names in the member list, without which encode()
    // would write no tables.
    for (const SyncTable table : kSyncTables) {
        document.setTable(table, {});
    }
    return document;
}

SyncStateDocument SyncStateDocument::parse(QByteArrayView bytes)
{
    SyncStateDocument document;
    // Blank text is a valid document without tables, so it does not set the unreadable flag.
    if (bytes.trimmed().isEmpty()) {
        return document;
    }
    std::optional<OrderedJson> root = morvik::parseJson(std::string(bytes.data(), size_t(bytes.size())));
    if (!root || !root->is_object()) {
        document.m_unreadable = true;
        return document;
    }
    for (auto it = root->begin(); it != root->end(); ++it) {
        std::optional<SyncTable> table;
        for (const SyncTable candidate : kSyncTables) {
            if (it.key() == toStd(syncTableName(candidate))) {
                table = candidate;
            }
        }
        if (table && !document.m_tables[indexOf(*table)]) {
            // A null table reads as an empty one; anything else that is not a
            // table of entries stays as it was read.
            if (it.value().is_null()) {
                document.m_tables[indexOf(*table)] = SyncStateTable{};
                document.m_members.emplace_back(it.key(), OrderedJson());
                continue;
            }
            try {
                // fromJson() throws before the slot is assigned, so one bad entry leaves the slot
                // empty and the raw value is kept below.
                document.m_tables[indexOf(*table)] = SyncStateTable::fromJson(it.value());
                document.m_members.emplace_back(it.key(), OrderedJson());
                continue;
            } catch (const std::exception &) {
            }
        }
        document.m_members.emplace_back(it.key(), it.value());
    }
    return document;
}

SyncStateTable SyncStateDocument::table(SyncTable table) const
{
    return m_tables[indexOf(table)].value_or(SyncStateTable{});
}

bool SyncStateDocument::tableIsUnreadable(SyncTable table) const
{
    if (m_tables[indexOf(table)]) {
        return false;
    }
    const std::string name = toStd(syncTableName(table));
    for (const auto &[key, value] : m_members) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

void SyncStateDocument::setTable(SyncTable table, SyncStateTable entries)
{
    const std::string name = toStd(syncTableName(table));
    bool present = false;
    for (auto &[key, value] : m_members) {
        if (key == name) {
            // The raw value gives way to the new table, but the member keeps its position.
            value = OrderedJson();
            present = true;
        }
    }
    if (!present) {
        m_members.emplace_back(name, OrderedJson());
    }
    m_tables[indexOf(table)] = std::move(entries);
    m_unreadable = false;
}

SyncStateTable &SyncStateDocument::mutableTable(SyncTable table)
{
    if (!m_tables[indexOf(table)]) {
        setTable(table, {});
    }
    return *m_tables[indexOf(table)];
}

QByteArray SyncStateDocument::encode() const
{
    // Written piece by piece: an ordered JSON object finds keys by a linear
    // search, which a table of many thousand ids would turn quadratic.
    QByteArray text = "{";
    std::vector<std::string> written;
    for (const auto &[key, value] : m_members) {
        // A name listed twice is written once, at its first position.
        if (std::find(written.begin(), written.end(), key) != written.end()) {
            continue;
        }
        written.push_back(key);
        // The key was just added, so a size of 1 means the first member, which takes no comma.
        if (written.size() > 1) {
            text += ',';
        }
        text += morvik::dumpJson(OrderedJson(key));
        text += ':';
        std::optional<SyncTable> table;
        for (const SyncTable candidate : kSyncTables) {
            if (key == toStd(syncTableName(candidate)) && m_tables[indexOf(candidate)]) {
                table = candidate;
            }
        }
        if (table) {
            m_tables[indexOf(*table)]->appendJsonText(text);
        } else {
            text += morvik::dumpJson(value);
        }
    }
    text += '}';
    return text;
}

} // namespace wren
