/*
 * Plain value types that carry reading figures from the statistics queries to their users.
 * Durations are whole seconds, and the defaults of the counters describe a reader without any
 * sessions.
 */
#pragma once

#include "utils/ordered_json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

// Days are local calendar dates; a QDate's startOfDay() is its local midnight.
struct DayFootprint
{
    QDate day;
    qint64 seconds = 0;
    bool operator==(const DayFootprint &) const = default;
};

struct DailyReadingSeconds
{
    QDate day;
    qint64 seconds = 0;
    bool operator==(const DailyReadingSeconds &) const = default;
};

struct DailyReadingSummary
{
    qint64 todaySeconds = 0;
    // Can be above 0 while todaySeconds is 0, since a streak may end yesterday.
    int streakDays = 0;
    // The 7 days from 6 days ago to today, oldest first.
    QList<DayFootprint> footprints;
    // Covers all time, so it can be true while the seven footprints are all 0.
    bool hasAnyRecord = false;
};

struct BookTimeEntry
{
    QString bookId;
    QString bookTitle;
    qint64 seconds = 0;
    qint64 sessionCount = 0;
    // The end of the latest session, not its start.
    QDateTime lastReadAt;
};

struct BookReadingSummary
{
    qint64 sessionCount = 0;
    qint64 totalSeconds = 0;
    QDateTime firstReadAt;
};

struct AllTimeReadingSummary
{
    qint64 totalSeconds = 0;
    qint64 sessionCount = 0;
    qint64 bookCount = 0;
    qint64 pagesTurned = 0;
    // Empty when there are no sessions at all.
    std::optional<QDateTime> firstReadAt;
};

struct SessionDayRollup
{
    // The day key as text, just as the sessions table stores it, not a QDate.
    QString date;
    qint64 seconds = 0;
    qint64 pages = 0;

    morvik::OrderedJson toJson() const
    {
        // The ordered JSON type keeps the fields in this sequence when written.
        return morvik::OrderedJson{{"date", morvik::toStd(date)}, {"seconds", seconds}, {"pages", pages}};
    }
    bool operator==(const SessionDayRollup &) const = default;
};

} // namespace wren
