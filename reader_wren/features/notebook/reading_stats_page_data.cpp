/*
 * Gathers the statistics page's snapshot from the reading statistics and the library, and words
 * the two texts that draw on several of its fields. load awaits its queries one by one, then folds
 * daily seconds into two week totals and highlight counts into per-book and overall figures.
 * bookRowDetail and footer read that finished snapshot, so their notion of today is the date given
 * to load, not the clock.
 */
#include "reading_stats_page_data.h"

#include "reading_stats_texts.h"

#include "features/library/book_repository.h"
#include "features/stats/reading_stats_repository.h"

namespace wren {

namespace {

constexpr int kComparisonDays = 14;
constexpr int kWeekDays = 7;

} // namespace

QString ReadingStatsPageData::bookRowDetail(const BookTimeEntry &entry) const
{
    QStringList parts{QStringLiteral("%1 次").arg(entry.sessionCount),
                      ReadingStatsTexts::relativeDay(entry.lastReadAt, today)};
    // A deleted book's row stops at sessions and day; a book still present but unmarked looks the
    // same, as zero counts add no part.
    if (booksById.contains(entry.bookId)) {
        const HighlightCounts marks = marksByBook.value(entry.bookId);
        if (marks.manual > 0) {
            parts << QStringLiteral("%1 划线").arg(marks.manual);
        }
        if (marks.notes > 0) {
            parts << QStringLiteral("%1 想法").arg(marks.notes);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString ReadingStatsPageData::footer() const
{
    // Without a first reading, the start of `today` stands in, so the footer still has a date. The
    // conversion to local time must come before date(), since one instant can fall on different
    // days in two zones.
    const QDate first = allTime.firstReadAt.value_or(today.startOfDay()).toLocalTime().date();
    return QStringLiteral("共翻过 %1 页 · 自 %2 年 %3 月 %4 日 · 印记仅存本机")
        .arg(ReadingStatsTexts::groupThousands(allTime.pagesTurned))
        .arg(first.year())
        .arg(first.month())
        .arg(first.day());
}

QCoro::Task<ReadingStatsPageData> ReadingStatsPageData::load(ReadingStatsRepository &stats, BookRepository &books,
                                                             QDate today)
{
    ReadingStatsPageData data;
    data.today = today;
    data.allTime = co_await stats.allTimeSummary();
    const QDate heatStart = ReadingStatsTexts::heatStart(today);
    data.heatDays = co_await stats.secondsPerDay(heatStart, today);
    // Today counts as one of the 14 days, so the start lies 13 days back: 7 March for 20 March.
    const QDate comparisonStart = today.addDays(1 - kComparisonDays);
    const QList<DailyReadingSeconds> comparison = co_await stats.secondsPerDay(comparisonStart, today);
    data.perBook = co_await stats.perBookSummaries();
    data.streakDays = co_await stats.readingStreak();
    const QList<Book> library = co_await books.loadBookList();
    const QHash<QString, HighlightCounts> marks = co_await books.context().highlights.countByBook();

    for (const DailyReadingSeconds &day : comparison) {
        // Today is 0 days back and the sixth day before it 6, so both are recent; days 7 to 13 go
        // to the previous week.
        const bool recent = day.day.daysTo(today) < kWeekDays;
        (recent ? data.recentWeekSeconds : data.previousWeekSeconds) += day.seconds;
    }
    for (const Book &book : library) {
        // Counts whose book id is not in `library` never reach the totals, and a book without
        // counts gets a default entry.
        const HighlightCounts counts = marks.value(book.id);
        data.manualHighlightCount += counts.manual;
        data.noteCount += counts.notes;
        data.marksByBook.insert(book.id, counts);
        data.booksById.insert(book.id, book);
    }
    co_return data;
}

} // namespace wren
