#pragma once

#include <QString>

#include <array>

namespace wren {

// The record kinds the reader synchronises; a kind's name is its key in the
// sync state document and its folder on the drive.
enum class SyncTable { books, highlights, sessions };

inline constexpr std::array<SyncTable, 3> kSyncTables{SyncTable::books, SyncTable::highlights, SyncTable::sessions};

inline QString syncTableName(SyncTable table)
{
    switch (table) {
    case SyncTable::books:
        return QStringLiteral("books");
    case SyncTable::highlights:
        return QStringLiteral("highlights");
    case SyncTable::sessions:
        break;
    }
    return QStringLiteral("sessions");
}

} // namespace wren
