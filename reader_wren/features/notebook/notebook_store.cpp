/*
 * Connects the notebooks to the book repository and the activity log. Each repository call first
 * copies the repository into the coroutine's frame and then waits on that copy, so it does not
 * touch this object after the wait begins.
 */
#include "notebook_store.h"

#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"

namespace wren {

// The repository is copied, while the activity log is only pointed to and never deleted here; it
// may be null.
RepositoryNotebookStore::RepositoryNotebookStore(const BookRepository &books, UserActivityRepository *activities)
    : m_books(books)
    , m_activities(activities)
{
}

QCoro::Task<> RepositoryNotebookStore::saveHighlight(QString bookId, Highlight highlight)
{
    // Waiting on m_books directly would leave the running write tied to this object's lifetime.
    BookRepository books = m_books;
    co_await books.addHighlight(std::move(bookId), std::move(highlight));
}

QCoro::Task<> RepositoryNotebookStore::removeHighlight(QString bookId, QString highlightId)
{
    BookRepository books = m_books;
    co_await books.removeHighlight(std::move(bookId), std::move(highlightId));
}

QCoro::Task<std::optional<Book>> RepositoryNotebookStore::loadBook(QString bookId)
{
    BookRepository repository = m_books;
    co_return co_await repository.loadBook(std::move(bookId));
}

QCoro::Task<> RepositoryNotebookStore::recordNote(Book book, Highlight highlight, QString content)
{
    // Without an activity log the call finishes with nothing recorded and no error.
    if (m_activities) {
        co_await m_activities->recordNote(std::move(book), highlight.chapterTitle, highlight.id, std::move(content),
                                          highlight.text);
    }
}

} // namespace wren
