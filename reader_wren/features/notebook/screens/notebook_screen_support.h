#pragma once

#include "features/library/models/book.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace wren {

class LibraryServices;
class ScreenServices;

namespace NotebookScreens {

// The pages of this module as the UI host loads them.
QString pageUrl(const QString &fileName);

// A book handed over from QML in its stored JSON form.
std::optional<Book> bookFromVariant(const QVariant &value);

// What a card shows of a highlight: id, passage, colour, chapter, position,
// date, anchor badge, whether it is a chapter thought, and its notes (id,
// content, date).
QVariantMap highlightCard(const Highlight &highlight, const QDate &today);

// Opens the book in its reader at `locator`, but only once the shelf's file
// gate has the file on this machine (downloading it where it can).
QCoro::Task<bool> openBookAt(LibraryServices *library, ScreenServices *services, Book book,
                             std::optional<QString> locator);

// Hands a passage to the quote card, when the quote card is there.
void shareQuote(ScreenServices *services, const Book &book, const Highlight &highlight, const QDateTime &date);

// Shows a Markdown text in the export dialog; "复制 Markdown" copies it and
// says so.
QCoro::Task<> showMarkdownExport(ScreenServices *services, QString title, QString markdown);

} // namespace NotebookScreens
} // namespace wren
