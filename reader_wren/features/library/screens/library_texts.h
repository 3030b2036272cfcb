#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace wren {

// The texts the library's screens show for numbers, sizes, times and progress.
namespace LibraryTexts {

// A fraction 0..1 as a whole percent, halves away from zero (0.125 → 13).
qint64 roundedPercent(double fraction);

// The shelf grid's chip: "50%" whenever anything was read (0.004 gives "0%"),
// "未读" only at exactly 0.
QString gridProgress(double fraction);
// The shelf list's progress: "已读 50.0%", or "未读" at 0.
QString listProgress(double fraction);

// Book detail's status: "已读完" from 100 %, "尚未翻开" at 0 % after rounding,
// else "已读 42%".
QString progressStatus(double fraction);
// "2026-03-04"; the year is not padded.
QString date(const QDateTime &time);
// "2026-03-04 09:05".
QString dateTime(const QDateTime &time);
// "03/04".
QString shortDate(const QDateTime &time);
// "0 分钟", "< 1 分钟", "45 分钟", "2 小时", "1 小时 1 分".
QString duration(qint64 seconds);
// Book detail's size: "1023 B", "1.5 KB", "1.0 MB".
QString fileSize(qint64 bytes);
// The scan page's size: KB without decimals ("2 KB"), MB with one ("1.0 MB").
QString scanFileSize(qint64 bytes);
// The storage page's total: megabytes with two decimals ("1.50 MB").
QString storageSize(qint64 bytes);
// The first three names joined with "、", " 等" after them when there are more.
QString truncatedList(const QStringList &names);

} // namespace LibraryTexts

} // namespace wren
