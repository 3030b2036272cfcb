/*
 * Pins down the wording and rounding on the statistics screen: durations, relative days, week
 * comparison, daily goal and heat map. The functions work on plain values, with today passed in
 * where it matters, so the tests need no clock or storage. Most rows sit on either side of a
 * limit, where a change in rounding direction would show first.
 */
#include "test_registry.h"

#include "features/notebook/reading_stats_texts.h"

#include <QTest>

using namespace wren;
using namespace wren::ReadingStatsTexts;

class ReadingStatsTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        QTest::newRow("nothing") << qint64(0) << "0" << "分钟";
        // Minutes are rounded up, so 59 seconds already show as 1.
        QTest::newRow("a started minute counts") << qint64(59) << "1" << "分钟";
        QTest::newRow("59 minutes") << qint64(3540) << "59" << "分钟";
        // 3541 seconds round up to 60 minutes, which switches the unit to hours. The number itself
        // comes from the seconds: 3541 / 3600 is about 0.98 and prints as 1.0. A plain 1, as in
        // the next row, needs an exact hour.
        QTest::newRow("rounds up to an hour, hours from seconds") << qint64(3541) << "1.0" << "小时";
        QTest::newRow("whole hour") << qint64(3600) << "1" << "小时";
        QTest::newRow("hour and a half") << qint64(5400) << "1.5" << "小时";
        QTest::newRow("two hours") << qint64(7200) << "2" << "小时";
    }
    void splitDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, value);
        QFETCH(QString, unit);
        const DurationParts expected{value, unit};
        // The qualified name is required: inside the class the plain one would find this slot and
        // hide the function under test.
        QCOMPARE(ReadingStatsTexts::splitDuration(seconds), expected);
    }

    void groupThousands_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1234") << qint64(1234) << "1,234";
        QTest::newRow("123456") << qint64(123456) << "123,456";
        // Seven digits need two separators, which catches code that inserts only one.
        QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
    }
    void groupThousands()
    {
        QFETCH(qint64, value);
        QTEST(ReadingStatsTexts::groupThousands(value), "text");
    }

    void relativeDay_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate today(2026, 3, 31);
        // Close to midnight on purpose: the difference is counted in calendar dates, so the hour
        // must not turn yesterday into today.
        const QTime late(23, 50);
        QTest::newRow("same day") << QDateTime(today, late) << "今天";
        QTest::newRow("day before, late") << QDateTime(today.addDays(-1), late) << "昨天";
        QTest::newRow("6 days") << QDateTime(today.addDays(-6), late) << "6 天前";
        QTest::newRow("7 days") << QDateTime(today.addDays(-7), late) << "1 周前";
        // Weeks are rounded up: 7 days are one week, 8 are already two, and 29 / 7 makes five.
        QTest::newRow("8 days") << QDateTime(today.addDays(-8), late) << "2 周前";
        QTest::newRow("29 days") << QDateTime(today.addDays(-29), late) << "5 周前";
        // From 30 days on the date itself is shown, without padding: 31 March minus 30 days is 1
        // March.
        QTest::newRow("30 days") << QDateTime(today.addDays(-30), late) << "2026/3/1";
    }
    void relativeDay()
    {
        QFETCH(QDateTime, time);
        QTEST(ReadingStatsTexts::relativeDay(time, QDate(2026, 3, 31)), "text");
    }

    void weekComparison_data()
    {
        QTest::addColumn<qint64>("recent");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<QString>("text");
        QTest::newRow("both empty") << qint64(0) << qint64(0) << "近 7 日 0 分钟 · 较前 7 日 持平";
        // The sign tells the direction and the difference is given in minutes: 7200 - 5400 = 1800
        // seconds, or 30.
        QTest::newRow("more") << qint64(7200) << qint64(5400) << "近 7 日 2 小时 · 较前 7 日 +30 分钟";
        QTest::newRow("less") << qint64(5400) << qint64(7200) << "近 7 日 1.5 小时 · 较前 7 日 -30 分钟";
    }
    void weekComparison()
    {
        QFETCH(qint64, recent);
        QFETCH(qint64, previous);
        QTEST(ReadingStatsTexts::weekComparison(recent, previous), "text");
    }

    void goalLineRoundsMissingMinutesUp()
    {
        // A goal of 30 minutes is 1800 seconds. The missing 800 are 13.3 minutes, shown as 14, so
        // reading the promised time always suffices.
        QCOMPARE(todayGoalLine(30, 1000), QStringLiteral("今日还差 14 分钟达标"));
        QCOMPARE(todayGoalLine(30, 1799), QStringLiteral("今日还差 1 分钟达标"));
        // Reaching the goal exactly counts as met.
        QCOMPARE(todayGoalLine(30, 1800), QStringLiteral("今日已达成"));
        QCOMPARE(todayGoalLine(30, 4000), QStringLiteral("今日已达成"));
    }

    void parseGoal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes");
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "1440" << 1440;
        // Outer white space, including a line break, is trimmed before parsing, whereas a space
        // between digits is rejected below.
        QTest::newRow("spaces around") << "  45 \n" << 45;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("above a day") << "1441" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("blank") << "   " << -1;
        // A sign is refused even when the number behind it would be in range.
        QTest::newRow("sign") << "+30" << -1;
        QTest::newRow("negative") << "-5" << -1;
        QTest::newRow("decimal point") << "30.5" << -1;
        QTest::newRow("inner space") << "3 0" << -1;
        // Unicode classes these as digits too, so a check by QChar::isDigit alone would let them
        // through.
        QTest::newRow("full-width digits") << "３０" << -1;
        // Too large even for 64 bits; it has to be refused and not wrap round into the range.
        QTest::newRow("huge") << "99999999999999999999" << -1;
    }
    void parseGoal()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        // -1 lies outside the accepted range of 1 to 1440, so it can stand for a refused input in
        // the table.
        QCOMPARE(parseDailyGoalMinutesInput(text).value_or(-1), minutes);
    }

    void goalSheetAndCard()
    {
        // After the four presets come two special values: -1 for entering a custom goal and 0 for
        // no goal.
        const QList<int> values{15, 30, 45, 60, -1, 0};
        QList<int> offered;
        for (const GoalOption &option : goalOptions(25)) {
            offered << option.value;
        }
        QCOMPARE(offered, values);
        // Index 4 is the custom entry. Its subtitle names the current goal only when that is
        // neither a preset nor 0, so 25 appears while 30 doesn't.
        const auto subtitleOfCustom = [](int goal) { return goalOptions(goal).at(4).subtitle; };
        QCOMPARE(subtitleOfCustom(25), QStringLiteral("当前 25 分钟"));
        QCOMPARE(subtitleOfCustom(30), QString());
        QCOMPARE(subtitleOfCustom(0), QString());
        QCOMPARE(goalOptions(0).last(), (GoalOption{0, QStringLiteral("不设目标"), {}}));
        // Without a goal the count of days is ignored; with a goal but no count, only the minutes
        // appear.
        QCOMPARE(goalTrailing(0, 12), QStringLiteral("未设置"));
        QCOMPARE(goalTrailing(30, std::nullopt), QStringLiteral("30 分钟"));
        QCOMPARE(goalTrailing(30, 12), QStringLiteral("30 分钟 · 近半年达成 12 天"));
    }

    void heatStart_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("days");
        // The start is the Monday 25 weeks before the current week, so the length grows with the
        // weekday from 176 on Monday to 182 on Sunday.
        QTest::newRow("Monday") << QDate(2026, 3, 2) << 176;
        QTest::newRow("Wednesday") << QDate(2026, 3, 4) << 178;
        QTest::newRow("Sunday") << QDate(2026, 3, 8) << 182;
        QTest::newRow("Sunday across a year") << QDate(2026, 1, 4) << 182;
    }
    void heatStart()
    {
        QFETCH(QDate, today);
        QFETCH(int, days);
        const QDate start = ReadingStatsTexts::heatStart(today);
        QCOMPARE(start.dayOfWeek(), 1);
        // daysTo leaves out the first day, hence the + 1. It returns qint64, and QCOMPARE wants
        // both sides of one type.
        QCOMPARE(start.daysTo(today) + 1, qint64(days));
        // Rounded up to whole weeks, 176 and 182 days both fill 26 columns.
        QCOMPARE((days + 6) / 7, 26);
    }

    void heatLevelsAndMonthLabels()
    {
        // The steps lie at 1, 900, 1800 and 3600 seconds, each tested with the value just below. A
        // negative duration counts as nothing read.
        const QList<std::pair<qint64, int>> levels{{-5, 0}, {0, 0}, {1, 1}, {899, 1}, {900, 2}, {1799, 2},
                                                    {1800, 3}, {3599, 3}, {3600, 4}, {90000, 4}};
        for (const auto &[seconds, level] : levels) {
            QCOMPARE(heatLevel(seconds), level);
        }
        // The 2nd and 7th are labelled and the 9th is not. Among dates one week apart, exactly one
        // falls in the first seven days of a month, so a month is named once.
        QCOMPARE(heatMonthLabel(QDate(2026, 3, 2)), QStringLiteral("3月"));
        QCOMPARE(heatMonthLabel(QDate(2026, 3, 7)), QStringLiteral("3月"));
        QCOMPARE(heatMonthLabel(QDate(2026, 3, 9)), QString());
    }
};

WRENLY_TEST(ReadingStatsTextsTest)
#include "reading_stats_texts_test.moc"
