#include "reading_stats_page_data.h"

#include "reading_stats_texts.h"

#include "features/library/book_repository.h"
#include "features/stats/reading_stats_repository.h"

namespace wren {

namespace {

constexpr int kComparisonDays = 14;
constexpr int kWeekDays = 7;

// A book's manual highlights and its notes over every highlight.
struct Marks
{
    qsizetype highlights = 0;
    qsizetype notes = 0;
};

Marks marksOf(const Book &book)
{
    Marks marks;
    for (const Highlight &highlight : book.highlights) {
        marks.highlights += highlight.origin == HighlightOrigin::manual ? 1 : 0;
        marks.notes += highlight.notes.size();
    }
    return marks;
}

} // namespace

QString ReadingStatsPageData::bookRowDetail(const BookTimeEntry &entry) const
{
    QStringList parts{QStringLiteral("%1 次").arg(entry.sessionCount),
                      ReadingStatsTexts::relativeDay(entry.lastReadAt, today)};
    const auto book = booksById.constFind(entry.bookId);
    if (book != booksById.cend()) {
        const Marks marks = marksOf(*book);
        if (marks.highlights > 0) {
            parts << QStringLiteral("%1 划线").arg(marks.highlights);
        }
        if (marks.notes > 0) {
            parts << QStringLiteral("%1 想法").arg(marks.notes);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString ReadingStatsPageData::footer() const
{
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
        const Marks marks = marksOf(book);
        data.manualHighlightCount += marks.highlights;
        data.noteCount += marks.notes;
        data.booksById.insert(book.id, book);
    }
    co_return data;
}

} // namespace wren
