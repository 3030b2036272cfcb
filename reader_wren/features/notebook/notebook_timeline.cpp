/*
 * Groups the entries of all books into days for the timeline and computes the figures for the
 * chips and summary lines. The entries arrive as one flat list, which is counted whole, then
 * filtered and split by local date. Days and the entries within them keep the order of that list;
 * nothing is sorted here.
 */
#include "notebook_timeline.h"

#include "notebook_texts.h"

#include <QHash>

#include <algorithm>

namespace wren {

namespace {

qsizetype notesOf(const Book &book)
{
    qsizetype notes = 0;
    for (const Highlight &highlight : book.highlights) {
        notes += highlight.notes.size();
    }
    return notes;
}

} // namespace

NotebookTimeline NotebookTimeline::fromBooks(const QList<Book> &books, bool onlyWithNotes, const QDate &today)
{
    NotebookTimeline timeline;
    // One pass over the books: the notes-only list is the full one without
    // the highlights' own entries, in the same order.
    const QList<ReadingSpark> all = ReadingSpark::fromBooks(books, false);
    // Both counts are taken before the filter, so the chip numbers stay the same whichever list is
    // chosen.
    timeline.allCount = all.size();
    timeline.noteCount =
        std::count_if(all.cbegin(), all.cend(), [](const ReadingSpark &spark) { return spark.note.has_value(); });
    // Maps a date to its position in the day list. Positions stay valid as the list grows, where
    // pointers to its elements might not.
    QHash<QDate, qsizetype> dayIndex;
    for (const ReadingSpark &spark : all) {
        // Skipping before the grouping keeps a day without notes from getting an empty heading.
        if (onlyWithNotes && !spark.note) {
            continue;
        }
        // The local date decides the group: at UTC+8, 23:30 UTC on 4 March belongs to 5 March.
        const QDate date = spark.timestamp.toLocalTime().date();
        auto found = dayIndex.constFind(date);
        if (found == dayIndex.cend()) {
            // The size before the append is the new day's position: with two days present, 2 is
            // stored and the third is added. Swapping the two steps would store a position past
            // the end.
            found = dayIndex.insert(date, timeline.days.size());
            timeline.days.append(TimelineDay{NotebookTexts::dayHeading(date, today), {}});
        }
        timeline.days[*found].sparks.append(spark);
    }
    return timeline;
}

QString NotebookTimeline::allChip() const
{
    return QStringLiteral("全部 (%1)").arg(allCount);
}

QString NotebookTimeline::notesChip() const
{
    return QStringLiteral("仅看想法 (%1)").arg(noteCount);
}

NotebookTotals NotebookTotals::of(const QList<Book> &books)
{
    NotebookTotals totals;
    for (const Book &book : books) {
        // Books without highlights are left out of the book total, the same rule as in
        // NotebookMarkdown::forAllBooks.
        if (book.highlights.isEmpty()) {
            continue;
        }
        ++totals.books;
        totals.highlights += book.highlights.size();
        totals.notes += notesOf(book);
    }
    return totals;
}

QString notebookBookLine(const Book &book)
{
    const QString author = book.author.isEmpty() ? QStringLiteral("佚名") : book.author;
    // The number is filled in before the author is joined on, so a "%1" inside an author's name
    // stays as it is.
    QString line = author + QStringLiteral(" · %1 处划线").arg(book.highlights.size());
    const qsizetype notes = notesOf(book);
    if (notes > 0) {
        line += QStringLiteral(" · %1 条想法").arg(notes);
    }
    return line;
}

// Takes the first highlight as the latest without comparing times, so it relies on the order of
// the book's list.
QString notebookLatestLine(const Book &book)
{
    if (book.highlights.isEmpty()) {
        return {};
    }
    return QStringLiteral("最新：“") + book.highlights.first().text + QStringLiteral("”");
}

} // namespace wren
