#pragma once

#include <QDateTime>
#include <QString>

namespace wren {

// The relative time label of a note or an AI thread: "刚刚", "5分钟前",
// "今天 09:05", "3月7日 09:05" or "2024年3月7日".
QString formatNoteTimestamp(const QDateTime &time, const QDateTime &now);

} // namespace wren
