/*
 * Checks reading statistics worked out from stored sessions: streaks, seconds per day, goal days,
 * per-book totals and title changes. Tests that query the repository build their own StatsFixture,
 * which pins a fake clock; addSession then writes rows that the repository's queries read back
 * through runToEnd. The second class repeats the day arithmetic around clock changes and midnight,
 * and it needs the process to run with TZ set to Europe/Berlin.
 */
#include "test_registry.h"

#include "core/day_key.h"
#include "data_test_support.h"
#include "features/stats/reading_stats_repository.h"

#include <ctime>

using namespace wren;
using namespace wren::testing;

namespace {

class StatsFixture
{
public:
    explicit StatsFixture(QDateTime now)
        : database(sandbox.openDatabase())
        , repository(*database, clock)
    {
        clock.setNow(now);
    }

    // A session on `day` (local) lasting `seconds`.
    void addSession(QDate day, qint64 seconds, const QString &book = QStringLiteral("b1"),
                    const QString &title = QStringLiteral("书"), qint64 endOffsetMs = 0, qint64 pages = 1)
    {
        // One hour after the day's first local moment, so the start lies clearly inside `day` even
        // where the date has 23 or 25 hours.
        const qint64 start = day.startOfDay().addSecs(3600).toMSecsSinceEpoch();
        ReadingSessionsCompanion row;
        row.id = QStringLiteral("rs_%1").arg(++count);
        row.bookId = book;
        row.bookTitle = title;
        row.date = dayKey(day);
        row.startMs = start;
        // endOffsetMs moves only the end, not the counted duration: 100 seconds with an offset of
        // 5000 ends 105 seconds after the start yet still adds 100 seconds.
        row.endMs = start + seconds * 1000 + endOffsetMs;
        row.durationSeconds = seconds;
        row.pagesTurned = pages;
        QCOMPARE(errorOf(database->insert(row)), QString());
    }

    QDate today() const { return clock.now().date(); }

    // Declaration order matters: the database is opened from the sandbox, and the repository is
    // built from the database and the clock, so those must exist first. Destruction runs the other
    // way round.
    DataSandbox sandbox;
    morvik::FakeClock clock;
    std::shared_ptr<AppDatabase> database;
    ReadingStatsRepository repository;
    int count = 0;
};

} // namespace

class ReadingStatsRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTableGivesZeros()
    {
        StatsFixture f(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        const DailyReadingSummary summary = *runToEnd(f.repository.dailySummary()).value;
        QCOMPARE(summary.todaySeconds, 0);
        QCOMPARE(summary.streakDays, 0);
        QCOMPARE(summary.footprints.size(), 7);
        // The seven footprints end with today and run oldest first, here 3 March to 9 March.
        QCOMPARE(summary.footprints.front().day, QDate(2024, 3, 3));
        QVERIFY(!summary.hasAnyRecord);
        const AllTimeReadingSummary all = *runToEnd(f.repository.allTimeSummary()).value;
        QCOMPARE(all.sessionCount, 0);
        QVERIFY(!all.firstReadAt);
        QVERIFY(runToEnd(f.repository.dailyRollups()).value->isEmpty());
        QVERIFY(runToEnd(f.repository.perBookSummaries()).value->isEmpty());
        QVERIFY(!*runToEnd(f.repository.summaryOfBook(QStringLiteral("b1"))).value);
    }

    void streak_data()
    {
        QTest::addColumn<QList<int>>("daysAgo");
        QTest::addColumn<int>("streak");
        // A today without reading does not break the streak; it is then counted back from
        // yesterday.
        QTest::newRow("three days before today") << QList<int>{1, 2, 3} << 3;
        QTest::newRow("and today") << QList<int>{0, 1, 2, 3} << 4;
        QTest::newRow("gap yesterday") << QList<int>{0, 2} << 1;
        QTest::newRow("nothing recent") << QList<int>{2, 3} << 0;
    }

    void streak()
    {
        QFETCH(QList<int>, daysAgo);
        QFETCH(int, streak);
        StatsFixture f(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        for (int ago : daysAgo) {
            f.addSession(f.today().addDays(-ago), 60);
        }
        // A session of zero seconds must not make today a reading day: the first row would
        // otherwise give 4 instead of 3.
        f.addSession(f.today(), 0);
        QCOMPARE(*runToEnd(f.repository.readingStreak()).value, streak);
        QVERIFY(*runToEnd(f.repository.hasAnyRecord()).value);
    }

    void goalDaysCountInsideTheWindow()
    {
        StatsFixture f(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        // The goal is given in minutes: 20 means 1200 seconds, so 1199 misses and 1200 counts. The
        // window spans 182 days including today, so the session 181 days ago counts and the one
        // 182 days ago falls outside, which makes 2.
        f.addSession(f.today(), 1199);
        f.addSession(f.today().addDays(-1), 1200);
        f.addSession(f.today().addDays(-181), 3000);
        f.addSession(f.today().addDays(-182), 3000);
        // A goal of 0 yields no goal days, rather than counting every day as reached.
        QCOMPARE(*runToEnd(f.repository.countGoalHitDays(0)).value, 0);
        QCOMPARE(*runToEnd(f.repository.countGoalHitDays(20)).value, 2);
    }

    void perBookAllTimeAndRollups()
    {
        StatsFixture f(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
        const QDate day = f.today().addDays(-1);
        // Both b1 sessions start at the same moment; only their ends differ, at 105 and 109
        // seconds, and the title expected below belongs to the later end.
        f.addSession(day, 100, QStringLiteral("b1"), QStringLiteral("旧名"), 5000, 3);
        f.addSession(day, 100, QStringLiteral("b1"), QStringLiteral("新名"), 9000, 4);
        f.addSession(f.today(), 500, QStringLiteral("b2"), QStringLiteral("另一本"), 0, 2);
        const QList<BookTimeEntry> books = *runToEnd(f.repository.perBookSummaries()).value;
        QCOMPARE(books.size(), 2);
        QCOMPARE(books[0].bookId, QStringLiteral("b2"));
        QCOMPARE(books[1].bookTitle, QStringLiteral("新名"));
        QCOMPARE(books[1].sessionCount, 2);
        QCOMPARE(books[1].seconds, 200);

        const AllTimeReadingSummary all = *runToEnd(f.repository.allTimeSummary()).value;
        QCOMPARE(all.totalSeconds, 700);
        QCOMPARE(all.bookCount, 2);
        QCOMPARE(all.pagesTurned, 9);
        const QList<SessionDayRollup> rollups = *runToEnd(f.repository.dailyRollups()).value;
        // The two b1 sessions merge into one day with 100 + 100 seconds and 3 + 4 pages, and the
        // days come oldest first.
        QCOMPARE(rollups, (QList<SessionDayRollup>{{dayKey(day), 200, 7}, {dayKey(f.today()), 500, 2}}));
        QCOMPARE(morvik::dumpJsonString(rollups[1].toJson()), std::string(R"({"date":"2024-03-09","seconds":500,"pages":2})"));

        QCOMPARE(errorOf(f.repository.updateBookTitle(QStringLiteral("b1"), QStringLiteral("改名"))), QString());
        // Renaming a book that has no sessions is not an error.
        QCOMPARE(errorOf(f.repository.updateBookTitle(QStringLiteral("none"), QStringLiteral("x"))), QString());
        QCOMPARE(runToEnd(f.repository.perBookSummaries()).value->at(1).bookTitle, QStringLiteral("改名"));
        QCOMPARE(runToEnd(f.repository.summaryOfBook(QStringLiteral("b1"))).value->value().totalSeconds, 200);
    }
};

// Runs with TZ=Europe/Berlin: days around the clock changes and midnight.
class ReadingStatsDaylightSavingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
        tzset();
        // 2024-03-31 02:00 does not exist in Berlin: the clocks jump to 03:00.
        QCOMPARE(QDateTime(QDate(2024, 3, 31), QTime(1, 0)).secsTo(QDateTime(QDate(2024, 3, 31), QTime(4, 0))), 7200);
    }

    void daysAcrossSpringAndAutumnChanges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("spring forward") << QDate(2024, 3, 29) << QDate(2024, 4, 2);
        QTest::newRow("fall back") << QDate(2024, 10, 25) << QDate(2024, 10, 29);
    }

    void daysAcrossSpringAndAutumnChanges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // At 00:30, steps of 24 hours would miss a day: 24 hours before 1 April 00:30 summer time
        // is 30 March 23:30, which skips 31 March. The streak of 5 below needs calendar days.
        StatsFixture f(QDateTime(to, QTime(0, 30)));
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            f.addSession(day, 60);
        }
        const QList<DailyReadingSeconds> days = *runToEnd(f.repository.secondsPerDay(from, to)).value;
        QCOMPARE(days.size(), 5);
        for (int i = 0; i < days.size(); ++i) {
            QCOMPARE(days[i].day, from.addDays(i));
            QCOMPARE(days[i].seconds, 60);
        }
        QCOMPARE(*runToEnd(f.repository.readingStreak()).value, 5);
        QVERIFY(runToEnd(f.repository.secondsPerDay(to, from)).value->isEmpty());
    }

    void midnightDecidesTheDay()
    {
        // Just before and just after midnight on the night of the spring change.
        const QDateTime lastMoment(QDate(2024, 3, 30), QTime(23, 59, 59, 999));
        QCOMPARE(dayKey(localDayOfMs(lastMoment.toMSecsSinceEpoch())), QStringLiteral("2024-03-30"));
        QCOMPARE(dayKey(localDayOfMs(lastMoment.toMSecsSinceEpoch() + 1)), QStringLiteral("2024-03-31"));

        // One millisecond into 31 March, today has no reading yet, but the session of 30 March
        // keeps the streak at 1.
        StatsFixture f(QDateTime(QDate(2024, 3, 31), QTime(0, 0, 0, 1)));
        f.addSession(QDate(2024, 3, 30), 30);
        const DailyReadingSummary summary = *runToEnd(f.repository.dailySummary()).value;
        QCOMPARE(summary.todaySeconds, 0);
        QCOMPARE(summary.streakDays, 1);
        QCOMPARE(summary.footprints.front().day, QDate(2024, 3, 25));
        QCOMPARE(summary.footprints.back().day, QDate(2024, 3, 31));
        // Footprints run from 25 to 31 March, so index 5 is 30 March.
        QCOMPARE(summary.footprints[5].seconds, 30);
    }
};

WRENLY_TEST(ReadingStatsRepositoryTest)
WRENLY_TEST(ReadingStatsDaylightSavingTest)
#include "reading_stats_repository_test.moc"
