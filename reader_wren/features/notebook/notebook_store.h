#pragma once

#include "features/library/book_repository.h"
#include "features/library/models/book.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace wren {

class UserActivityRepository;

// Where the notebooks write highlights and notes, and read a book back.
class NotebookStore
{
public:
    virtual ~NotebookStore() = default;
    virtual QCoro::Task<> saveHighlight(QString bookId, Highlight highlight) = 0;
    virtual QCoro::Task<> removeHighlight(QString bookId, QString highlightId) = 0;
    // The book as stored; none when it has left the library.
    virtual QCoro::Task<std::optional<Book>> loadBook(QString bookId) = 0;
    virtual QCoro::Task<> recordNote(Book book, Highlight highlight, QString content) = 0;
};

// The library's repository and activity log. Each call works on a copy of the
// repository of its own, so a write goes on to its end after the page that
// made this store has closed.
class RepositoryNotebookStore final : public NotebookStore
{
public:
    RepositoryNotebookStore(const BookRepository &books, UserActivityRepository *activities);

    QCoro::Task<> saveHighlight(QString bookId, Highlight highlight) override;
    QCoro::Task<> removeHighlight(QString bookId, QString highlightId) override;
    QCoro::Task<std::optional<Book>> loadBook(QString bookId) override;
    QCoro::Task<> recordNote(Book book, Highlight highlight, QString content) override;

private:
    BookRepository m_books;
    UserActivityRepository *m_activities;
};

} // namespace wren
