#pragma once

#include "reading_stats_models.h"

#include "core/database/app_database.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace wren {

// Every reading figure, computed afresh from `reading_sessions`. Days are
// compared by their "YYYY-MM-DD" keys; stepping between days goes by calendar
// date, so a daylight-saving change never merges or splits a day.
class ReadingStatsRepository
{
public:
    ReadingStatsRepository(AppDatabase &database, morvik::Clock &clock = morvik::Clock::system());

    QCoro::Task<DailyReadingSummary> dailySummary();
    // One entry per day from `from` to `to`, both included; empty when from is after to.
    QCoro::Task<QList<DailyReadingSeconds>> secondsPerDay(QDate from, QDate to);
    QCoro::Task<bool> hasAnyRecord();
    // Consecutive days with reading, ending today, or yesterday when today has none yet.
    QCoro::Task<int> readingStreak(std::optional<QDateTime> now = std::nullopt);
    // Days in the last 182 (today included) with at least `goalMinutes` of reading.
    QCoro::Task<int> countGoalHitDays(qint64 goalMinutes);
    // Most seconds first (ties: the book read first first), each under the
    // title of its latest session; summed by the database.
    QCoro::Task<QList<BookTimeEntry>> perBookSummaries();
    QCoro::Task<std::optional<BookReadingSummary>> summaryOfBook(QString bookId);
    QCoro::Task<AllTimeReadingSummary> allTimeSummary();
    QCoro::Task<std::vector<ReadingSession>> allSessions();
    QCoro::Task<QList<SessionDayRollup>> dailyRollups();
    QCoro::Task<> updateBookTitle(QString bookId, QString title);

private:
    QDate today() const;
    // On the database's worker.
    static QList<DailyReadingSeconds> readSecondsPerDay(SqliteSession &session, QDate from, QDate to);
    static int readStreak(SqliteSession &session, QDate start);
    static bool readHasAnyRecord(SqliteSession &session);

    AppDatabase &m_database;
    morvik::Clock &m_clock;
};

} // namespace wren
