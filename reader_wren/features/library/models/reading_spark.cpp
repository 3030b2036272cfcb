/*
 * Flattens the highlights of all books into one list of dated entries, newest first, and narrows
 * such a list to a single day.
 */
#include "reading_spark.h"

#include "utils/text_cut.h"

#include <algorithm>

namespace wren {

bool ReadingSpark::hasNote() const
{
    return note && !morvik::trimUnicode(note->content).isEmpty();
}

QList<ReadingSpark> ReadingSpark::fromBooks(const QList<Book> &books, bool onlyWithNotes)
{
    QList<ReadingSpark> sparks;
    for (const Book &book : books) {
        for (const Highlight &highlight : book.highlights) {
            // Only an empty note list makes a highlight entry; a blank note still gets its own,
            // even with onlyWithNotes.
            if (highlight.notes.isEmpty()) {
                if (!onlyWithNotes) {
                    sparks.append({book, highlight, std::nullopt, highlight.updatedAt.value_or(highlight.createdAt)});
                }
                continue;
            }
            for (const HighlightNote &note : highlight.notes) {
                sparks.append({book, highlight, note, note.updatedAt.value_or(note.createdAt)});
            }
        }
    }
    // Stable, so entries with equal times keep the order of books, highlights and notes.
    std::stable_sort(sparks.begin(), sparks.end(),
                     [](const ReadingSpark &a, const ReadingSpark &b) { return a.timestamp > b.timestamp; });
    return sparks;
}

QList<ReadingSpark> ReadingSpark::filterToday(const QList<ReadingSpark> &sparks, QDate today)
{
    QList<ReadingSpark> kept;
    for (const ReadingSpark &spark : sparks) {
        // Converted before the date is taken: 23:30 UTC already belongs to the next day at UTC+2.
        if (spark.timestamp.toLocalTime().date() == today) {
            kept.append(spark);
        }
    }
    return kept;
}

} // namespace wren
