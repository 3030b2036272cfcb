/*
 * Turns a moment into a short Chinese label by its distance from a given "now". Both times are
 * converted to local time first, and the branches run from the nearest span to the farthest, so
 * each test may rely on the earlier ones having failed.
 */
#include "note_timestamp.h"

#include <algorithm>

namespace wren {

QString formatNoteTimestamp(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const qint64 seconds = local.secsTo(localNow);
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    // A time ahead of `now` gives a negative difference and lands here too, so a small clock skew
    // still reads as just now.
    if (seconds < 45) {
        return QStringLiteral("刚刚");
    }
    if (seconds < 3600) {
        // From 45 s on the label counts minutes: "1分钟前" rather than "0分钟前".
        return QString::number(std::max<qint64>(1, seconds / 60)) + QStringLiteral("分钟前");
    }
    // Below 24 hours, equal day numbers can only mean the same date. A note from 23:00 read at
    // 01:00 is 7200 s old but fails this test and gets the month and day instead.
    if (seconds < 24 * 3600 && local.date().day() == localNow.date().day()) {
        return QStringLiteral("今天 ") + clock;
    }
    const QDate date = local.date();
    if (date.year() == localNow.date().year()) {
        return QStringLiteral("%1月%2日 ").arg(date.month()).arg(date.day()) + clock;
    }
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace wren
