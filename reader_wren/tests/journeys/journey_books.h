#pragma once

#include "journey_app.h"

#include "features/library/models/highlight.h"

namespace wren::testing {

// A copy of the generated technical book (six chapters, tables, code, a
// footnote link in the first chapter), on the shelf under `title`.
Book journeyBook(JourneyApp &app, const QString &title);
// Matches the shelf's cell of a book (grid or list).
std::function<bool(QQuickItem *)> shelfCell(const QString &bookId);

// A passage of the third chapter, far from where a new book opens: where the
// word "琉璃盏" first shows in the running text, as the reader's search finds it.
struct Passage
{
    QString cfiRange;
    QString chapterTitle;
    double percentage = 0;
};
Passage farPassage(JourneyApp &app);

// A book on the shelf with the far passage highlighted and one note on it, as
// the reader stores them, with today's activities of the highlight and the note.
struct NotedBook
{
    Book book;
    Highlight highlight;
};
NotedBook notedBook(JourneyApp &app, const QString &title, const QString &note = QStringLiteral("琉璃盏从哪里来"));

// Whether the reader's page shows `cfiRange` (it lies within the shown page).
bool pageShows(JourneyApp &app, const QString &cfiRange);

} // namespace wren::testing
