/*
 * Zero-padded fields give 5 March 2024 the key "2024-03-05"; instants become days in the system's
 * time zone.
 */
#include "day_key.h"

#include <QDateTime>

namespace wren {

QString dayKey(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QDate localDayOfMs(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs).date();
}

} // namespace wren
