#include "reading_stats_page_data.h"

#include "reading_stats_texts.h"

#include "features/library/book_repository.h"
#include "features/stats/reading_stats_repository.h"

namespace wren {

namespace {

constexpr int kComparisonDays = 14;
constexpr int kWeekDays = 7;

} // namespace

QCoro::Task<ReadingStatsPageData> ReadingStatsPageData::load(ReadingStatsRepository &stats, BookRepository &books,
                                                             QDate today)
{
    ReadingStatsPageData data;
    data.today = today;
    data.allTime = co_await stats.allTimeSummary();
    const QDate heatStart = ReadingStatsTexts::heatStart(today);
    data.heatDays = co_await stats.secondsPerDay(heatStart, today);
    const QDate comparisonStart = today.addDays(1 - kComparisonDays);
    const QList<DailyReadingSeconds> comparison = co_await stats.secondsPerDay(comparisonStart, today);
    data.perBook = co_await stats.perBookSummaries();
    data.streakDays = co_await stats.readingStreak();
    const QList<Book> library = co_await books.loadBooks();

    for (const DailyReadingSeconds &day : comparison) {
        const bool recent = day.day.daysTo(today) < kWeekDays;
        (recent ? data.recentWeekSeconds : data.previousWeekSeconds) += day.seconds;
    }
    for (const Book &book : library) {
        for (const Highlight &highlight : book.highlights) {
            data.manualHighlightCount += highlight.origin == HighlightOrigin::manual ? 1 : 0;
            data.noteCount += highlight.notes.size();
        }
        data.booksById.insert(book.id, book);
    }
    co_return data;
}

} // namespace wren
