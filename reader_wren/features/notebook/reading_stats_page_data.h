#pragma once

#include "features/library/models/book.h"
#include "features/stats/reading_stats_models.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>

namespace wren {

class BookRepository;
class ReadingStatsRepository;

// One snapshot of the statistics page, read once when the page opens.
struct ReadingStatsPageData
{
    QDate today;
    AllTimeReadingSummary allTime;
    int streakDays = 0;
    // Every day from the heat map's first Monday to today, oldest first.
    QList<DailyReadingSeconds> heatDays;
    qint64 recentWeekSeconds = 0;
    qint64 previousWeekSeconds = 0;
    // Most seconds first; books deleted since still have their entry.
    QList<BookTimeEntry> perBook;
    QHash<QString, Book> booksById;
    qint64 manualHighlightCount = 0;
    qint64 noteCount = 0;

    // Nothing was ever read: the page shows its empty state.
    bool isEmpty() const { return allTime.sessionCount < 1; }

    // The queries run one after another.
    static QCoro::Task<ReadingStatsPageData> load(ReadingStatsRepository &stats, BookRepository &books, QDate today);
};

} // namespace wren
