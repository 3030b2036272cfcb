#pragma once

#include <QDateTime>
#include <QString>

namespace wren::ReadingTrailTexts {

// The banner's today line: a plain sentence, or a prefix with a large value
// and its unit.
struct TodayLine
{
    QString sentence;
    QString prefix;
    QString value;
    QString unit;
    bool operator==(const TodayLine &) const = default;
};

// `goalMinutes` below 1 means no goal.
TodayLine todayLine(qint64 todaySeconds, int goalMinutes, bool hasAnyRecord);
QString streakLine(int streakDays, qint64 todaySeconds, int goalMinutes, bool hasAnyRecord);
bool goalMet(qint64 todaySeconds, int goalMinutes);
// "刚刚", "N分钟前", else the clock time.
QString activityTime(const QDateTime &time, const QDateTime &now);

} // namespace wren::ReadingTrailTexts
