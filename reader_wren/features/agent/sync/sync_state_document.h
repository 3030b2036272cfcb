#pragma once

#include "sync_state_entry.h"
#include "sync_table.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wren {

// The sync state document: one JSON object whose members "books",
// "highlights" and "sessions" map record ids to entries. Members with other
// names, and tables that cannot be read, are kept exactly as they were read
// until a write replaces such a table. Pure: bytes in, bytes out.
class SyncStateDocument
{
public:
    // A document with all three tables, empty.
    static SyncStateDocument fresh();
    // Text that is not a JSON object reads as a document without tables that
    // reports isUnreadable().
    static SyncStateDocument parse(QByteArrayView bytes);

    bool isUnreadable() const { return m_unreadable; }
    // The table, empty when it is absent or cannot be read.
    SyncStateTable table(SyncTable table) const;
    // The member exists but is not an object of readable entries.
    bool tableIsUnreadable(SyncTable table) const;
    void setTable(SyncTable table, SyncStateTable entries);
    // The table to change in place; an absent or unreadable one starts empty.
    SyncStateTable &mutableTable(SyncTable table);

    // Compact JSON text, members in their order; a table written for the first
    // time goes last.
    QByteArray encode() const;

private:
    static size_t indexOf(SyncTable table) { return size_t(table); }

    bool m_unreadable = false;
    // Every member in document order; a table that reads is held in m_tables
    // and its value here is left null.
    std::vector<std::pair<std::string, morvik::OrderedJson>> m_members;
    std::array<std::optional<SyncStateTable>, 3> m_tables;
};

} // namespace wren
