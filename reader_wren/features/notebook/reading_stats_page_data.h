#pragma once

#include "features/library/highlight_repository.h"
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
    // The library's books, without their highlights: the page only counts them.
    QHash<QString, Book> booksById;
    QHash<QString, HighlightCounts> marksByBook;
    qint64 manualHighlightCount = 0;
    qint64 noteCount = 0;

    // Nothing was ever read: the page shows its empty state.
    bool isEmpty() const { return allTime.sessionCount < 1; }

    // Under a per-book row: sessions, when last read, and the book's
    // highlights and notes while it is still in the library.
    QString bookRowDetail(const BookTimeEntry &entry) const;
    // "共翻过 … 页 · 自 Y 年 M 月 D 日 · 印记仅存本机".
    QString footer() const;

    // The queries run one after another; highlights and notes are counted by
    // the database, not read.
    static QCoro::Task<ReadingStatsPageData> load(ReadingStatsRepository &stats, BookRepository &books, QDate today);
};

} // namespace wren
