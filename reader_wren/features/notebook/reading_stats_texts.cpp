/*
 * Turns seconds, dates and goal settings into the display texts and heat map figures of the
 * reading statistics. The functions keep no state and take `today` as an argument; outside it,
 * only the local time zone used by relativeDay affects a result. Durations build on each other,
 * from ceilMinutes through splitDuration and formatDuration to weekComparison, so a change of
 * rounding at the bottom shows up in the later ones.
 */
#include "reading_stats_texts.h"

#include <cmath>

namespace wren::ReadingStatsTexts {

namespace {

constexpr int kHeatWeeksBack = 25;
constexpr int kMaxGoalMinutes = 1440;

} // namespace

qint64 ceilMinutes(qint64 seconds)
{
    // Integer division drops the remainder, so adding 59 first rounds up: 60 s gives 1, 61 s gives
    // 2, and 0 stays 0.
    return (seconds + 59) / 60;
}

DurationParts splitDuration(qint64 seconds)
{
    const qint64 minutes = ceilMinutes(seconds);
    if (minutes < 60) {
        return {QString::number(minutes), QStringLiteral("分钟")};
    }
    // Only exact hours lose the decimal: 7200 s reads "2", but 7201 s reads "2.0".
    if (seconds % 3600 == 0) {
        return {QString::number(seconds / 3600), QStringLiteral("小时")};
    }
    return {QString::number(static_cast<double>(seconds) / 3600.0, 'f', 1), QStringLiteral("小时")};
}

QString formatDuration(qint64 seconds)
{
    const DurationParts parts = splitDuration(seconds);
    return parts.value + QLatin1Char(' ') + parts.unit;
}

QString groupThousands(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        grouped += digits.at(i);
        // `rest` is the number of digits still to come. For 1234567 it is 6 after the 1 and 3
        // after the 4, where the commas go; rest > 0 keeps one off the end.
        const qsizetype rest = digits.size() - i - 1;
        if (rest > 0 && rest % 3 == 0) {
            grouped += QLatin1Char(',');
        }
    }
    return value < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString relativeDay(const QDateTime &time, const QDate &today)
{
    const QDate day = time.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    // A day later than `today` gives a negative count and reads 今天 too.
    if (days < 1) {
        return QStringLiteral("今天");
    }
    if (days == 1) {
        return QStringLiteral("昨天");
    }
    if (days < 7) {
        return QStringLiteral("%1 天前").arg(days);
    }
    if (days < 30) {
        // Weeks round up: 7 days give 1, 8 days already 2, and 29 days 5.
        return QStringLiteral("%1 周前").arg((days + 6) / 7);
    }
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QString weekComparison(qint64 recentSeconds, qint64 previousSeconds)
{
    QString change;
    if (recentSeconds == previousSeconds) {
        change = QStringLiteral("持平");
    } else {
        const qint64 difference = recentSeconds - previousSeconds;
        // The sign is written apart, so the duration is taken from the absolute value: 3000 s
        // against 4800 s gives "-30 分钟".
        change = (difference < 1 ? QStringLiteral("-") : QStringLiteral("+")) + formatDuration(std::abs(difference));
    }
    return QStringLiteral("近 7 日 ") + formatDuration(recentSeconds) + QStringLiteral(" · 较前 7 日 ") + change;
}

QString todayGoalLine(int goalMinutes, qint64 todaySeconds)
{
    // Widened before multiplying, so the product is computed in 64 bits. A single missing second
    // still reads as 1 minute, because the remainder is rounded up.
    const qint64 missing = qint64(goalMinutes) * 60 - todaySeconds;
    if (missing > 0) {
        return QStringLiteral("今日还差 %1 分钟达标").arg(ceilMinutes(missing));
    }
    return QStringLiteral("今日已达成");
}

std::optional<int> parseDailyGoalMinutesInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Nine digits fit an int, so toInt below cannot overflow on what passes here.
    if (trimmed.isEmpty() || trimmed.size() > 9) {
        return std::nullopt;
    }
    // Digits are checked by hand because toInt would also accept a sign, as in "+30". Leading
    // zeros pass: "030" gives 30.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const int minutes = trimmed.toInt();
    if (minutes < 1 || minutes > kMaxGoalMinutes) {
        return std::nullopt;
    }
    return minutes;
}

QList<GoalOption> goalOptions(int currentGoal)
{
    const QList<int> presets{15, 30, 45, 60};
    QList<GoalOption> options;
    for (int minutes : presets) {
        options.append(GoalOption{minutes, QStringLiteral("%1 分钟").arg(minutes), {}});
    }
    // A goal of 50 gives "当前 50 分钟"; 45 is a preset and 0 means no goal, so both leave the
    // subtitle empty.
    const QString current = currentGoal >= 1 && !presets.contains(currentGoal)
                                ? QStringLiteral("当前 %1 分钟").arg(currentGoal)
                                : QString();
    options.append(GoalOption{-1, QStringLiteral("自定义…"), current});
    options.append(GoalOption{0, QStringLiteral("不设目标"), {}});
    return options;
}

QString goalTrailing(int goalMinutes, std::optional<int> hitDays)
{
    if (goalMinutes < 1) {
        return QStringLiteral("未设置");
    }
    const QString goal = QStringLiteral("%1 分钟").arg(goalMinutes);
    return hitDays ? goal + QStringLiteral(" · 近半年达成 %1 天").arg(*hitDays) : goal;
}

QDate heatStart(const QDate &today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days and a
    // Monday stays put.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    return monday.addDays(-7 * kHeatWeeksBack);
}

int heatLevel(qint64 seconds)
{
    if (seconds <= 0) {
        return 0;
    }
    // A threshold belongs to the level above it: 899 s is level 1, 900 s is level 2.
    if (seconds < 900) {
        return 1;
    }
    if (seconds < 1800) {
        return 2;
    }
    return seconds < 3600 ? 3 : 4;
}

QString heatMonthLabel(const QDate &columnStart)
{
    // Week columns start seven days apart, so just one start in a month falls on days 1 to 7 and
    // no month is labelled twice.
    if (columnStart.day() > 7) {
        return {};
    }
    return QString::number(columnStart.month()) + QStringLiteral("月");
}

} // namespace wren::ReadingStatsTexts
