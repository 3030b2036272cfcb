#pragma once

#include "features/library/models/book.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace wren::NotebookMarkdown {

// Local time as year-MM-dd HH:mm, the year unpadded.
QString stamp(const QDateTime &time);

// One book's marks as the book notebook copies them: only manual highlights
// are counted, and chapter thoughts get no quote line.
QString forBook(const Book &book, const QDateTime &now);

// The reader's copy of an open book's marks, in the reader's order: every
// highlight is counted and quoted, and an edit is marked without its time.
// Empty when there is nothing to export.
QString forReader(const Book &book, const QList<Highlight> &highlights, const QDateTime &now);

// Every book that has highlights, in the given order: every origin counts and
// every highlight gets a quote line.
QString forAllBooks(const QList<Book> &books, const QDateTime &now);

} // namespace wren::NotebookMarkdown
