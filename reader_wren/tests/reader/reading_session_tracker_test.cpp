/*
 * Drives a reading session tracker with a fake clock and checks the rows it leaves in an SQLite
 * file. Each test gets its own database and a clock set to 09:00 local time. A test creates a
 * tracker, calls start(), moves the clock while reporting activity, and waits for close(), which
 * returns the counted seconds, before it reads the rows.
 */
#include "test_registry.h"

#include "core/database/app_database.h"
#include "core/database/sqlite_session.h"
#include "features/reader/reading_session_tracker.h"
#include "log/unified_log.h"
#include "platform/fake_clock.h"

#include <QTemporaryDir>

using namespace wren;
using namespace std::chrono_literals;

namespace {

// Builds local time, because sessions are filed under the reader's calendar day and split at local
// midnight.
QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

} // namespace

class ReadingSessionTrackerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<morvik::FakeClock> m_clock;
    // Numbers the files, so no test sees rows left by an earlier one.
    int m_databases = 0;

    std::vector<ReadingSession> rows()
    {
        auto query = m_database->run([](SqliteSession &session) {
            std::vector<ReadingSession> result;
            // Sorting by start time lets tests address rows by index: after a split, row 0 is the
            // earlier day.
            for (const SqlRow &row : session.query(QStringLiteral("SELECT %1 FROM reading_sessions ORDER BY start_ms").arg(Schema::readingSessions().columnList()))) {
                result.push_back(ReadingSession::map(row));
            }
            return result;
        });
        return QCoro::waitFor(query);
    }

    std::unique_ptr<ReadingSessionTracker> tracker()
    {
        return std::make_unique<ReadingSessionTracker>(*m_database, QStringLiteral("1700"), QStringLiteral("菜根谭"),
                                                       *m_clock, QStringLiteral("cfi-start"), 0.1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
    }

    void init()
    {
        const QString file = m_dir.filePath(QStringLiteral("reader-%1.sqlite").arg(++m_databases));
        m_database = std::make_shared<AppDatabase>([file] { return file; });
        m_clock = std::make_unique<morvik::FakeClock>(local(10, 9, 0).toMSecsSinceEpoch());
    }

    // One turn a minute stays well inside the three-minute limit, so all ten minutes count: 10 ×
    // 60 = 600. A turn reported without a page count adds one page.
    void steadyReadingCountsEveryMinute()
    {
        auto reading = tracker();
        reading->start();
        for (int minute = 1; minute <= 10; ++minute) {
            m_clock->advance(60s);
            reading->notePageTurned(QStringLiteral("cfi-%1").arg(minute), minute / 10.0);
        }
        QCOMPARE(QCoro::waitFor(reading->close()), 600);
        const auto written = rows();
        QCOMPARE(written.size(), size_t(1));
        QCOMPARE(written[0].durationSeconds, 600);
        QCOMPARE(written[0].pagesTurned, 10);
        // The id is the start time in microseconds, hence the factor 1000, followed by the index
        // of the part.
        QCOMPARE(written[0].id, QStringLiteral("rs_%1_0").arg(local(10, 9, 0).toMSecsSinceEpoch() * 1000));
        QCOMPARE(written[0].date, QStringLiteral("2026-12-10"));
        QCOMPARE(written[0].startCfi, std::optional<QString>(QStringLiteral("cfi-start")));
        QCOMPARE(written[0].endCfi, std::optional<QString>(QStringLiteral("cfi-10")));
        QCOMPARE(written[0].endMs, local(10, 9, 10).toMSecsSinceEpoch());
    }

    void silenceStopsCountingAfterThreeMinutes()
    {
        auto reading = tracker();
        reading->start();
        m_clock->advance(1s);
        reading->notePageTurned(QStringLiteral("c"), 0.2);
        m_clock->advance(10min);
        // The last activity is at 1 s and silence counts for at most 180 s more, so 181 of the 601
        // seconds remain.
        QCOMPARE(QCoro::waitFor(reading->close()), 181);
        QCOMPARE(rows().at(0).durationSeconds, 181);
    }

    // Starting at 23:58, ten steps of 30 s end at 00:03. The 300 seconds are divided at midnight
    // into 120 and 180, and the two rows meet exactly there.
    void visitPastMidnightIsSplitIntoTwoDays()
    {
        m_clock->setNow(local(16, 23, 58));
        auto reading = tracker();
        reading->start();
        for (int step = 1; step <= 10; ++step) { // activity every 30 s until 00:03
            m_clock->advance(30s);
            reading->noteActivity();
        }
        QCOMPARE(QCoro::waitFor(reading->close()), 300);
        const auto written = rows();
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(written[0].date, QStringLiteral("2026-12-16"));
        QCOMPARE(written[0].endMs, local(17, 0, 0).toMSecsSinceEpoch());
        QCOMPARE(written[0].durationSeconds, 120);
        QCOMPARE(written[1].date, QStringLiteral("2026-12-17"));
        QCOMPARE(written[1].startMs, local(17, 0, 0).toMSecsSinceEpoch());
        QVERIFY(written[1].id.endsWith(QStringLiteral("_1")));
        QCOMPARE(written[1].durationSeconds, 180);
    }

    // Half a second rounds down to zero, so neither the checkpoint nor close() may write a row.
    void nothingWrittenForLessThanASecond()
    {
        auto reading = tracker();
        reading->start();
        m_clock->advance(500ms);
        reading->checkpoint();
        QCOMPARE(QCoro::waitFor(reading->close()), 0);
        QVERIFY(rows().empty());
    }

    void closeCountsOnce()
    {
        QStringList written;
        // The hook is static and captures a local list by reference, so it is cleared at the end
        // of the test.
        ReadingSessionTracker::onSessionWritten = [&](const QString &id) { written << id; };
        auto reading = tracker();
        reading->start();
        m_clock->advance(90s); // the checkpoint timer writes at 60 s
        // The write finishes asynchronously, so the test polls for it.
        QTRY_COMPARE(written.size(), 1);
        QCOMPARE(QCoro::waitFor(reading->close()), 90);
        // The second close() returns 0 and writes nothing; otherwise a caller adding up the
        // results would count the visit twice.
        QCOMPARE(QCoro::waitFor(reading->close()), 0);
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0], written[1]); // the same row, rewritten
        QCOMPARE(rows().size(), size_t(1));
        ReadingSessionTracker::onSessionWritten = nullptr;
    }

    // Only the 20 s before the pause and the 10 s after resume() count. Activity reported during
    // the pause must not start the counting again.
    void pausedTimeDoesNotCount()
    {
        auto reading = tracker();
        reading->start();
        m_clock->advance(20s);
        reading->pause();
        m_clock->advance(5min);
        reading->noteActivity();
        m_clock->advance(1min);
        reading->resume();
        m_clock->advance(10s);
        QCOMPARE(QCoro::waitFor(reading->close()), 30);
    }
};

WRENLY_TEST(ReadingSessionTrackerTest)
#include "reading_session_tracker_test.moc"
