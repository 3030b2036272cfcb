#pragma once

#include "features/library/models/reading_spark.h"

#include <QDate>
#include <QList>
#include <QString>

namespace wren {

// One day of the notebook's timeline.
struct TimelineDay
{
    QString heading;
    QList<ReadingSpark> sparks;
};

// What the notebook shows of the loaded books.
struct NotebookTimeline
{
    QList<TimelineDay> days;
    // The counts on the two filter chips.
    qsizetype allCount = 0;
    qsizetype noteCount = 0;

    // Sparks newest first, grouped under their day heading in the order the
    // headings first occur.
    static NotebookTimeline fromBooks(const QList<Book> &books, bool onlyWithNotes, const QDate &today);
    QString allChip() const;
    QString notesChip() const;
};

// The three totals over the books that have highlights.
struct NotebookTotals
{
    qsizetype books = 0;
    qsizetype highlights = 0;
    qsizetype notes = 0;

    static NotebookTotals of(const QList<Book> &books);
};

// "{author} · {n} 处划线" and " · {m} 条想法" when there are notes.
QString notebookBookLine(const Book &book);
// "最新：“…”" with the newest highlight's text.
QString notebookLatestLine(const Book &book);

} // namespace wren
