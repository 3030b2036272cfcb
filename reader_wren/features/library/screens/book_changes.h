#pragma once

#include "features/library/library_context.h"
#include "features/library/models/book.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

// The changes the shelf and the book's page make on a book after asking the
// user: a new title and author, or the book's removal.

// "删除书籍": asks before a book and its file are removed. True only for "删除";
// "取消", Escape and the close button all answer false.
QCoro::Task<bool> confirmBookDeletion(morvik::UiHost &host, QString title);

// What became of a deletion the user was asked about.
struct BookDeletion
{
    bool deleted = false;
    // The error's text when the deletion failed; empty otherwise.
    QString failure;
};

// Asks, then removes the book with its file and cover, writing the behaviour
// entry "book_delete" (with the error when it failed).
QCoro::Task<BookDeletion> confirmAndDeleteBook(morvik::UiHost &host, LibraryContext context, Book book);

// What became of an edit the user was asked for.
struct BookEdit
{
    // The stored book after a save; none when nothing was saved.
    std::optional<Book> updated;
    // The error's text when the save failed; empty otherwise (also when the
    // sheet was dismissed or nothing changed).
    QString failure;
};

// Opens the edit sheet on the book's title and author and saves a changed
// pair, writing the behaviour entry "book_edit". A book no longer in the
// library is a failure: nothing was saved.
QCoro::Task<BookEdit> editBookMetadata(morvik::UiHost &host, LibraryContext context, Book book);

} // namespace wren
