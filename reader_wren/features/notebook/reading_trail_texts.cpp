/*
 * Words the reading banner's today line and streak line, and the age of an activity. todayLine and
 * streakLine both ask goalMet, so they switch to the reached state at the same second. No state is
 * kept between calls, and a goal below one minute counts as none in all three goal checks.
 */
#include "reading_trail_texts.h"

#include "notebook_texts.h"
#include "reading_stats_texts.h"

namespace wren::ReadingTrailTexts {

using ReadingStatsTexts::ceilMinutes;

bool goalMet(qint64 todaySeconds, int goalMinutes)
{
    return goalMinutes >= 1 && todaySeconds >= qint64(goalMinutes) * 60;
}

TodayLine todayLine(qint64 todaySeconds, int goalMinutes, bool hasAnyRecord)
{
    if (goalMinutes >= 1) {
        // Rounded down, unlike the lines without a goal, so the goal's number cannot appear too
        // early: with a goal of 30, 1799 s reads "29 / 30" and 1800 s reads "30" alone.
        const QString read = QString::number(todaySeconds / 60);
        const QString value =
            goalMet(todaySeconds, goalMinutes) ? read : read + QStringLiteral(" / ") + QString::number(goalMinutes);
        return {{}, QStringLiteral("今日 "), value, QStringLiteral("分钟")};
    }
    if (todaySeconds < 1) {
        return {hasAnyRecord ? QStringLiteral("今日尚未开卷") : QStringLiteral("开启Wrenly第一天"), {}, {}, {}};
    }
    // Hours come from the rounded-up minutes here, so 61 minutes read "1.0".
    const qint64 minutes = ceilMinutes(todaySeconds);
    if (minutes <= 59) {
        return {{}, QStringLiteral("今日已读 "), QString::number(minutes), QStringLiteral("分钟")};
    }
    const QString hours = minutes % 60 == 0 ? QString::number(minutes / 60)
                                            : QString::number(static_cast<double>(minutes) / 60.0, 'f', 1);
    return {{}, QStringLiteral("今日已读 "), hours, QStringLiteral("小时")};
}

QString streakLine(int streakDays, qint64 todaySeconds, int goalMinutes, bool hasAnyRecord)
{
    // Tested before the streak, because a reader without records would otherwise be told to start
    // again rather than to start.
    if (!hasAnyRecord) {
        return QStringLiteral("挑一本好书，静心开卷");
    }
    if (streakDays == 0) {
        return QStringLiteral("静心阅读，随时重新开始");
    }
    const QString base = QStringLiteral("已连续阅读 %1 天").arg(streakDays);
    // A streak can stand while today is still unread; this case comes before the goal is looked
    // at.
    if (todaySeconds == 0) {
        return base + QStringLiteral(" · 待续");
    }
    if (goalMinutes < 1) {
        // Without a goal an hour takes its place, in rounded-up minutes, so 3541 s is enough.
        return ceilMinutes(todaySeconds) >= 60 ? base + QStringLiteral(" · 渐入佳境") : base;
    }
    return goalMet(todaySeconds, goalMinutes) ? base + QStringLiteral(" · 今日已达成") : base;
}

QString activityTime(const QDateTime &time, const QDateTime &now)
{
    const qint64 elapsed = time.secsTo(now);
    // A `time` later than `now` gives a negative difference and lands here too. Below, minutes
    // round down: 119 s reads 1.
    if (elapsed < 60) {
        return QStringLiteral("刚刚");
    }
    if (elapsed < 3600) {
        return QString::number(elapsed / 60) + QStringLiteral("分钟前");
    }
    return NotebookTexts::clock(time);
}

} // namespace wren::ReadingTrailTexts
