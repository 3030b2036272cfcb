#pragma once

#include "book.h"
#include "highlight.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

namespace wren {

// One entry of the reading record: a note on a highlight, or a highlight
// without notes. Never stored; made from the books as they are loaded. Its
// time is the last change of the note (or highlight), so editing a note moves
// its entry to the top.
struct ReadingSpark
{
    Book book;
    Highlight highlight;
    std::optional<HighlightNote> note;
    QDateTime timestamp;

    // A note whose text is not blank; an entry of a blank note reads as a highlight.
    bool hasNote() const;

    // Every note of every highlight, and each highlight without notes unless
    // `onlyWithNotes`, newest first.
    static QList<ReadingSpark> fromBooks(const QList<Book> &books, bool onlyWithNotes = false);
    // The entries whose local day is `today`.
    static QList<ReadingSpark> filterToday(const QList<ReadingSpark> &sparks, QDate today = QDate::currentDate());
};

} // namespace wren
