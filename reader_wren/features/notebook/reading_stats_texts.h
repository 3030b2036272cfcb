#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren::ReadingStatsTexts {

struct DurationParts
{
    QString value;
    QString unit;
    bool operator==(const DurationParts &) const = default;
};

// Whole minutes, a started minute counting.
qint64 ceilMinutes(qint64 seconds);
// Minutes rounded up below an hour, else hours from the seconds themselves
// with one decimal unless whole (3541 s is "1.0" 小时).
DurationParts splitDuration(qint64 seconds);
// "value unit".
QString formatDuration(qint64 seconds);
// 1234567 gives "1,234,567".
QString groupThousands(qint64 value);
// How long ago `time`'s day was: 今天, 昨天, "N 天前", "N 周前", else "yyyy/M/d".
QString relativeDay(const QDateTime &time, const QDate &today);
// "近 7 日 … · 较前 7 日 持平/+…/-…".
QString weekComparison(qint64 recentSeconds, qint64 previousSeconds);
// The line under "每日目标" for a goal of at least one minute.
QString todayGoalLine(int goalMinutes, qint64 todaySeconds);
// A custom goal: the trimmed text as a decimal integer from 1 to 1440.
std::optional<int> parseDailyGoalMinutesInput(const QString &text);

// An item of the goal sheet: 15, 30, 45, 60, then -1 for "自定义…" and 0 for
// "不设目标"; the custom item names a current goal that is none of the four.
struct GoalOption
{
    int value = 0;
    QString title;
    QString subtitle;
    bool operator==(const GoalOption &) const = default;
};
QList<GoalOption> goalOptions(int currentGoal);
// The right end of the goal card; the count of goal days once it is known.
QString goalTrailing(int goalMinutes, std::optional<int> hitDays);

// The first day of the heat map: the Monday of `today`'s week, 25 weeks back,
// so the map always has 26 columns.
QDate heatStart(const QDate &today);
// 0 for no reading, then 1 … 4 at 900, 1800 and 3600 seconds.
int heatLevel(qint64 seconds);
// The month label above a week column starting on `columnStart`: empty unless
// the day is one of the month's first seven.
QString heatMonthLabel(const QDate &columnStart);

} // namespace wren::ReadingStatsTexts
