/*
 * Covers the sentences about today's reading, the streak and recent activity. Seconds read, the
 * goal in minutes (0 for none) and whether any record exists are passed in and together select the
 * wording. The tables therefore vary one of these at a time around the points where the text
 * changes.
 */
#include "test_registry.h"

#include "features/notebook/reading_trail_texts.h"

#include <QTest>

using namespace wren;
using namespace wren::ReadingTrailTexts;

class ReadingTrailTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void todayLine_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("goal");
        QTest::addColumn<bool>("anyRecord");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        // The line is either one sentence or a prefix, value and unit; the side not in use stays
        // empty. With nothing read and no goal, the record flag alone picks the sentence.
        QTest::newRow("first day") << qint64(0) << 0 << false << "开启Wrenly第一天" << "" << "" << "";
        QTest::newRow("not opened today") << qint64(0) << 0 << true << "今日尚未开卷" << "" << "" << "";
        QTest::newRow("59 minutes") << qint64(3540) << 0 << true << "" << "今日已读 " << "59" << "分钟";
        // The 60 rounded-up minutes divide evenly, so a plain 1 appears, although the seconds fall
        // short of an hour.
        QTest::newRow("59 min 1 s rounds to an hour") << qint64(3541) << 0 << true << "" << "今日已读 " << "1" << "小时";
        // Hours come from the rounded-up minutes, unlike the statistics screen.
        QTest::newRow("61 minutes") << qint64(3660) << 0 << true << "" << "今日已读 " << "1.0" << "小时";
        QTest::newRow("90 minutes") << qint64(5400) << 0 << true << "" << "今日已读 " << "1.5" << "小时";
        QTest::newRow("120 minutes") << qint64(7200) << 0 << true << "" << "今日已读 " << "2" << "小时";
        // With a goal the minutes are floored.
        QTest::newRow("goal, nothing read") << qint64(0) << 30 << true << "" << "今日 " << "0 / 30" << "分钟";
        // 1799 seconds are 29 whole minutes. Rounding up would show 30 / 30 one second before the
        // goal is met.
        QTest::newRow("goal nearly met") << qint64(1799) << 30 << true << "" << "今日 " << "29 / 30" << "分钟";
        // Once the goal is reached, the target is dropped and only the minutes read remain.
        QTest::newRow("goal met") << qint64(1800) << 30 << true << "" << "今日 " << "30" << "分钟";
    }
    void todayLine()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, goal);
        QFETCH(bool, anyRecord);
        QFETCH(QString, sentence);
        QFETCH(QString, prefix);
        QFETCH(QString, value);
        QFETCH(QString, unit);
        // Aggregate initialisation goes by position, so the columns follow the field order of
        // TodayLine.
        const TodayLine expected{sentence, prefix, value, unit};
        QCOMPARE(ReadingTrailTexts::todayLine(seconds, goal, anyRecord), expected);
    }

    void streakLine_data()
    {
        QTest::addColumn<int>("streak");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("goal");
        QTest::addColumn<bool>("anyRecord");
        QTest::addColumn<QString>("line");
        // With no streak, the record flag separates a new reader from one whose streak has ended.
        QTest::newRow("never read") << 0 << qint64(0) << 0 << false << "挑一本好书，静心开卷";
        QTest::newRow("streak broken") << 0 << qint64(0) << 0 << true << "静心阅读，随时重新开始";
        // A streak can stand at 3 before anything is read today; the suffix says it is still to be
        // continued.
        QTest::newRow("not yet today") << 3 << qint64(0) << 30 << true << "已连续阅读 3 天 · 待续";
        QTest::newRow("short read") << 3 << qint64(600) << 0 << true << "已连续阅读 3 天";
        // 3541 seconds pass for an hour here as well, because the minutes are rounded up to 60.
        QTest::newRow("an hour, no goal") << 3 << qint64(3541) << 0 << true << "已连续阅读 3 天 · 渐入佳境";
        // One second short of 1800 earns no suffix, so the goal is checked without rounding up.
        QTest::newRow("goal not met") << 3 << qint64(1799) << 30 << true << "已连续阅读 3 天";
        QTest::newRow("goal met") << 3 << qint64(1800) << 30 << true << "已连续阅读 3 天 · 今日已达成";
    }
    void streakLine()
    {
        QFETCH(int, streak);
        QFETCH(qint64, seconds);
        QFETCH(int, goal);
        QFETCH(bool, anyRecord);
        QTEST(ReadingTrailTexts::streakLine(streak, seconds, goal, anyRecord), "line");
    }

    void activityTime()
    {
        const QDateTime now(QDate(2026, 3, 5), QTime(14, 0));
        QCOMPARE(ReadingTrailTexts::activityTime(now.addSecs(-30), now), QStringLiteral("刚刚"));
        // A time ahead of now, as after a clock change, reads as just now instead of giving
        // negative minutes.
        QCOMPARE(ReadingTrailTexts::activityTime(now.addSecs(120), now), QStringLiteral("刚刚"));
        QCOMPARE(ReadingTrailTexts::activityTime(now.addSecs(-300), now), QStringLiteral("5分钟前"));
        // Two hours back is past the range of minute counts, so the time of day is shown: 14:00
        // less 7200 seconds.
        QCOMPARE(ReadingTrailTexts::activityTime(now.addSecs(-7200), now), QStringLiteral("12:00"));
    }
};

WRENLY_TEST(ReadingTrailTextsTest)
#include "reading_trail_texts_test.moc"
