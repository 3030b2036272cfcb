/*
 * Computes reading figures with SQL over the sessions table and caches none of them. The public
 * methods hand a lambda to the database's worker and await its answer; countGoalHitDays() does so
 * through secondsPerDay(). The static readers take just the session and their arguments, so
 * dailySummary() can combine three of them in one visit without touching this object on the
 * worker. Days come from the injected clock and are matched as text keys. updateBookTitle() is the
 * one method that writes.
 */
#include "reading_stats_repository.h"

#include "core/day_key.h"
#include "core/json_fields.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace wren {

namespace {

// sum() and min() over no rows give NULL, which is not a qint64 and reads as 0 here.
qint64 integerOf(const SqlValue &value)
{
    return std::holds_alternative<qint64>(value) ? std::get<qint64>(value) : 0;
}

} // namespace

ReadingStatsRepository::ReadingStatsRepository(AppDatabase &database, morvik::Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

QDate ReadingStatsRepository::today() const
{
    // Goes through the injected clock, so a caller that supplies its own clock also decides which
    // day is today.
    return localDayOfMs(m_clock.nowMs());
}

QCoro::Task<QList<DailyReadingSeconds>> ReadingStatsRepository::secondsPerDay(QDate from, QDate to)
{
    // The dates are captured by value because the lambda runs on the worker.
    auto task = m_database.run([from, to](SqliteSession &session) { return readSecondsPerDay(session, from, to); });
    co_return co_await std::move(task);
}

QCoro::Task<DailyReadingSummary> ReadingStatsRepository::dailySummary()
{
    // One visit to the worker: nothing of this object is used once it answers.
    const QDate day = m_clock.now().date();
    auto task = m_database.run([day](SqliteSession &session) {
        // Six days back up to today, both included, makes seven entries, with days without reading
        // present as 0. The last entry is therefore today.
        const QList<DailyReadingSeconds> week = readSecondsPerDay(session, day.addDays(-6), day);
        DailyReadingSummary summary;
        summary.todaySeconds = week.isEmpty() ? 0 : week.last().seconds;
        summary.streakDays = readStreak(session, day);
        for (const DailyReadingSeconds &entry : week) {
            summary.footprints.append(DayFootprint{entry.day, entry.seconds});
        }
        summary.hasAnyRecord = readHasAnyRecord(session);
        return summary;
    });
    co_return co_await std::move(task);
}

QCoro::Task<bool> ReadingStatsRepository::hasAnyRecord()
{
    auto task = m_database.run([](SqliteSession &session) { return readHasAnyRecord(session); });
    co_return co_await std::move(task);
}

QCoro::Task<int> ReadingStatsRepository::readingStreak(std::optional<QDateTime> now)
{
    // A given time counts by the date it shows in its own time zone; without one, the clock's
    // local day is used.
    const QDate start = now ? now->date() : today();
    auto task = m_database.run([start](SqliteSession &session) { return readStreak(session, start); });
    co_return co_await std::move(task);
}

QList<DailyReadingSeconds> ReadingStatsRepository::readSecondsPerDay(SqliteSession &session, QDate from, QDate to)
{
    // Days without sessions have no row in the result, so the sums are first collected by key and
    // the gaps filled below.
    QHash<QString, qint64> sums;
    // Keys of the form YYYY-MM-DD sort as text in the order of their dates, so plain comparisons
    // select the range.
    for (const SqlRow &row : session.query(QStringLiteral("SELECT date, sum(duration_seconds) AS seconds FROM reading_sessions "
                                                          "WHERE date >= ? AND date <= ? GROUP BY date"),
                                           {dayKey(from), dayKey(to)})) {
        sums.insert(row.text(QStringLiteral("date")), row.integer(QStringLiteral("seconds")));
    }
    QList<DailyReadingSeconds> days;
    // Walks the calendar rather than the rows: value() gives 0 for a day missing from the sums. If
    // `from` is after `to`, the loop never runs and the list is empty.
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        days.append(DailyReadingSeconds{day, sums.value(dayKey(day))});
    }
    return days;
}

int ReadingStatsRepository::readStreak(SqliteSession &session, QDate start)
{
    QSet<QString> days;
    // A session of 0 seconds does not make its day count for the streak.
    for (const SqlRow &row : session.query(QStringLiteral("SELECT DISTINCT date FROM reading_sessions WHERE duration_seconds > 0"))) {
        days.insert(row.text(QStringLiteral("date")));
    }
    // A start day without reading does not break the streak yet. If today has none but the two
    // days before do, counting begins yesterday and gives 2; if yesterday is empty too, the loop
    // stops at once with 0.
    QDate day = days.contains(dayKey(start)) ? start : start.addDays(-1);
    int streak = 0;
    while (days.contains(dayKey(day))) {
        ++streak;
        day = day.addDays(-1);
    }
    return streak;
}

bool ReadingStatsRepository::readHasAnyRecord(SqliteSession &session)
{
    // One row is enough to answer, so the query stops there. Unlike the streak, this also counts
    // sessions of 0 seconds.
    return !session.query(QStringLiteral("SELECT 1 FROM reading_sessions LIMIT 1")).empty();
}

QCoro::Task<int> ReadingStatsRepository::countGoalHitDays(qint64 goalMinutes)
{
    // With a goal of 0 every day of the window would pass, even those without reading, so such
    // goals give 0 before any query.
    if (goalMinutes < 1) {
        co_return 0;
    }
    const QDate day = today();
    // 181 days back plus today makes the 182 days of the window.
    const QList<DailyReadingSeconds> window = co_await secondsPerDay(day.addDays(-181), day);
    // The goal is compared in seconds: 30 minutes need 1800, so a day with 1799 does not count.
    co_return int(std::count_if(window.begin(), window.end(),
                                [&](const DailyReadingSeconds &entry) { return entry.seconds >= goalMinutes * 60; }));
}

QCoro::Task<std::vector<ReadingSession>> ReadingStatsRepository::allSessions()
{
    auto task = m_database.run([](SqliteSession &session) {
        std::vector<ReadingSession> sessions;
        // The column list comes from the table's schema, which keeps the query in step with what
        // ReadingSession::map() reads. The earliest start comes first.
        for (const SqlRow &row : session.query(QStringLiteral("SELECT %1 FROM reading_sessions ORDER BY start_ms ASC").arg(Schema::readingSessions().columnList()))) {
            sessions.push_back(ReadingSession::map(row));
        }
        return sessions;
    });
    co_return co_await std::move(task);
}

QCoro::Task<QList<BookTimeEntry>> ReadingStatsRepository::perBookSummaries()
{
    // One row per book, summed by the database. Beside a lone max(end_ms),
    // SQLite takes the bare title from the row holding that maximum: the title
    // the book had when it was last read. A second aggregate in the same query
    // would void that, so the first start (the order of ties) is grouped apart.
    auto task = m_database.run([](SqliteSession &session) {
        QList<BookTimeEntry> entries;
        // Both inner queries give one row per book, so the join does not multiply rows. Two books
        // with 3600 seconds each are ordered by their first start, the earlier one ahead.
        for (const SqlRow &row : session.query(QStringLiteral(
                 "SELECT t.book_id AS book_id, t.book_title AS book_title, t.last_end AS last_end, t.seconds AS seconds, t.n AS n FROM "
                 "(SELECT book_id, book_title, max(end_ms) AS last_end, sum(duration_seconds) AS seconds, count(*) AS n "
                 "FROM reading_sessions GROUP BY book_id) AS t "
                 "JOIN (SELECT book_id, min(start_ms) AS first_start FROM reading_sessions GROUP BY book_id) AS f "
                 "ON f.book_id = t.book_id ORDER BY t.seconds DESC, f.first_start ASC"))) {
            entries.append(BookTimeEntry{row.text(QStringLiteral("book_id")), row.text(QStringLiteral("book_title")),
                                         row.integer(QStringLiteral("seconds")), row.integer(QStringLiteral("n")),
                                         storedTime(row.integer(QStringLiteral("last_end")))});
        }
        return entries;
    });
    co_return co_await std::move(task);
}

// Gives nothing for a book without sessions, so callers can tell that from a book whose sessions
// add up to 0 seconds.
QCoro::Task<std::optional<BookReadingSummary>> ReadingStatsRepository::summaryOfBook(QString bookId)
{
    auto task = m_database.run([bookId](SqliteSession &session) {
        return session.query(QStringLiteral("SELECT count(*) AS n, sum(duration_seconds) AS total, min(start_ms) AS first "
                                            "FROM reading_sessions WHERE book_id = ?"),
                             {bookId});
    });
    const SqlRows rows = co_await std::move(task);
    // Aggregates without GROUP BY give exactly one row even when no session matches, so front() is
    // valid. In that case n is 0 while the sum and minimum are NULL, which is why n is tested
    // before they are read.
    const SqlRow &row = rows.front();
    if (row.integer(QStringLiteral("n")) == 0) {
        co_return std::nullopt;
    }
    co_return BookReadingSummary{row.integer(QStringLiteral("n")), row.integer(QStringLiteral("total")),
                                 storedTime(row.integer(QStringLiteral("first")))};
}

QCoro::Task<AllTimeReadingSummary> ReadingStatsRepository::allTimeSummary()
{
    auto task = m_database.run([](SqliteSession &session) {
        return session.query(QStringLiteral("SELECT count(*) AS n, sum(duration_seconds) AS total, count(DISTINCT book_id) AS books, "
                                            "sum(pages_turned) AS pages, min(start_ms) AS first FROM reading_sessions"));
    });
    const SqlRows rows = co_await std::move(task);
    // Values are read by position: 0 count, 1 seconds, 2 books, 3 pages, 4 first start. Changing
    // the order of the SELECT means changing these indexes.
    const std::vector<SqlValue> &v = rows.front().values();
    AllTimeReadingSummary summary;
    summary.sessionCount = integerOf(v[0]);
    // Returning here keeps firstReadAt empty. Further on, the NULL minimum would turn into 0 and
    // be taken for a real time.
    if (summary.sessionCount == 0) {
        co_return summary;
    }
    summary.totalSeconds = integerOf(v[1]);
    summary.bookCount = integerOf(v[2]);
    summary.pagesTurned = integerOf(v[3]);
    summary.firstReadAt = storedTime(integerOf(v[4]));
    co_return summary;
}

QCoro::Task<QList<SessionDayRollup>> ReadingStatsRepository::dailyRollups()
{
    auto task = m_database.run([](SqliteSession &session) {
        QList<SessionDayRollup> rollups;
        // Days without sessions are simply absent here, unlike in secondsPerDay(), which fills
        // them with 0. Sorting the keys as text puts the oldest day first.
        for (const SqlRow &row : session.query(QStringLiteral("SELECT date, sum(duration_seconds) AS seconds, sum(pages_turned) AS pages "
                                                              "FROM reading_sessions GROUP BY date ORDER BY date ASC"))) {
            rollups.append(SessionDayRollup{row.text(QStringLiteral("date")), row.integer(QStringLiteral("seconds")),
                                            row.integer(QStringLiteral("pages"))});
        }
        return rollups;
    });
    co_return co_await std::move(task);
}

QCoro::Task<> ReadingStatsRepository::updateBookTitle(QString bookId, QString title)
{
    auto task = m_database.run([bookId, title](SqliteSession &session) {
        // Changes the title in all sessions of the book, so perBookSummaries() shows the new one
        // whichever session is the latest. The values are bound in the order of the placeholders,
        // title first; an unknown id changes no row.
        session.execute(QStringLiteral("UPDATE reading_sessions SET book_title = ? WHERE book_id = ?"), {title, bookId});
    });
    co_await std::move(task);
}

} // namespace wren
