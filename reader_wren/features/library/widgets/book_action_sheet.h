#pragma once

#include "features/library/models/book_file_availability.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

struct Book;

// What the book action sheet answers, in the order of its rows.
enum class BookAction { detail, edit, notes, download, evictCache, deleteBook };

// One row of the sheet.
struct BookActionRow
{
    BookAction action;
    QString title;
    QString subtitle;
    bool danger = false;

    bool operator==(const BookActionRow &) const = default;
};

// The rows that fit the state of the book's file: download only for a
// cloud-only file, releasing the local copy only for a local file that has a
// cloud copy, neither while the state is not known.
QList<BookActionRow> bookActionRows(std::optional<BookFileAvailability> availability, bool hasCloudBackup);

// "author · EPUB · 42%": the trimmed author when not empty, the format in
// capitals, the progress rounded half away from zero, or "未开始" at 0.
QString bookActionSubtitle(const Book &book);

// How many manual highlights ("划") and notes over every highlight ("想") a book has.
struct BookNoteCounts
{
    qsizetype marks = 0;
    qsizetype thoughts = 0;
};
BookNoteCounts bookNoteCounts(const Book &book);

// The notes row's label: manual highlights ("划") and notes over every
// highlight ("想"), each only when not zero; empty when both are.
QString bookNotesLabel(const Book &book);

// The menu of a long-pressed or right-clicked book (BookActionSheet.qml).
// Resolves with the chosen action, or empty when closed without a choice.
QCoro::Task<std::optional<BookAction>> showBookActionSheet(morvik::UiHost &host, Book book,
                                                           std::optional<BookFileAvailability> availability,
                                                           bool hasCloudBackup);

} // namespace wren
