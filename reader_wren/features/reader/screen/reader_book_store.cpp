/*
 * Adapts the book repository and the activity log to the store interface the reader screen uses,
 * and starts store work that nobody waits for. Highlight and bookmark changes pass the
 * repository's answer through one check that turns an empty answer into an exception, which is
 * what lets a caller undo what it has shown. Activity calls go to a log that may be absent, in
 * which case they finish without writing. Arguments are taken by value, because the coroutines can
 * suspend after the caller's own variables are gone.
 */
#include "reader_book_store.h"

#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"

#include "utils/detached_task.h"

#include <stdexcept>

namespace wren {

namespace {
// The repository answers nothing when the book has left the list meanwhile.
void requireBook(const std::optional<Book> &book)
{
    // Throwing from here puts the exception into the awaiting coroutine, so the caller's catch
    // block sees a vanished book the same way as a failed write. The text is worded for the
    // reader.
    if (!book) {
        throw std::runtime_error("这本书已不在书架中");
    }
}
} // namespace

void runOnStore(std::shared_ptr<ReaderBookStore> store, std::function<QCoro::Task<>(ReaderBookStore &)> work,
                const QString &tag)
{
    // A null store makes the call a no-op; the work is dropped without being run.
    if (!store) {
        return;
    }
    // The lambda captures nothing and gets store and work as parameters, which are moved into the
    // coroutine frame. The closure itself dies at the end of this statement, so captures would
    // dangle after the first suspension.
    morvik::runDetached([](std::shared_ptr<ReaderBookStore> store,
                           std::function<QCoro::Task<>(ReaderBookStore &)> work) -> QCoro::Task<> {
        // `work` stays in the frame until this await ends, so the captures of a lambda held in it
        // remain valid while its task runs.
        co_await work(*store);
    }(std::move(store), std::move(work)),
                        tag);
}

// The activity log is borrowed, not owned: it may be null, and otherwise has to outlive this
// store.
RepositoryReaderBookStore::RepositoryReaderBookStore(LibraryContext context, UserActivityRepository *activities)
    : m_books(std::move(context))
    , m_activities(activities)
{
}

// Loads the whole list and searches it by id. The match is returned as a copy, since the list goes
// away with the coroutine; an unknown id gives nullopt rather than an exception.
QCoro::Task<std::optional<Book>> RepositoryReaderBookStore::loadBook(QString bookId)
{
    const QList<Book> books = co_await m_books.loadBooks();
    for (const Book &book : books) {
        if (book.id == bookId) {
            co_return book;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> RepositoryReaderBookStore::addHighlight(QString bookId, Highlight highlight)
{
    requireBook(co_await m_books.addHighlight(bookId, std::move(highlight)));
}

QCoro::Task<> RepositoryReaderBookStore::removeHighlight(QString bookId, QString highlightId)
{
    requireBook(co_await m_books.removeHighlight(bookId, highlightId));
}

QCoro::Task<> RepositoryReaderBookStore::addBookmark(QString bookId, Bookmark bookmark)
{
    requireBook(co_await m_books.addBookmark(bookId, std::move(bookmark)));
}

QCoro::Task<> RepositoryReaderBookStore::removeBookmark(QString bookId, QString bookmarkId)
{
    requireBook(co_await m_books.removeBookmark(bookId, bookmarkId));
}

QCoro::Task<> RepositoryReaderBookStore::updateProgress(QString bookId, QString cfi, double percentage)
{
    // The repository takes an optional position; this path hands it a set one, even when the
    // string is empty.
    const std::optional<QString> position = cfi;
    co_await m_books.updateBookProgress(bookId, position, percentage);
}

QCoro::Task<> RepositoryReaderBookStore::setActiveReadingBookId(std::optional<QString> bookId)
{
    co_await m_books.setActiveReadingBookId(bookId);
}

std::pair<HighlightType, HighlightColor> RepositoryReaderBookStore::lastHighlightPreference() const
{
    return m_books.getLastHighlightPreference();
}

QCoro::Task<> RepositoryReaderBookStore::setLastHighlightPreference(HighlightType type, HighlightColor color)
{
    co_await m_books.setLastHighlightPreference(type, color);
}

QCoro::Task<> RepositoryReaderBookStore::recordHighlight(Book book, QString chapterTitle, QString highlightId,
                                                         double percentage, QString text)
{
    // Without a log the coroutine completes at once, so callers can await it without asking
    // whether a log exists.
    if (m_activities) {
        co_await m_activities->recordHighlight(std::move(book), chapterTitle, highlightId, percentage, text);
    }
}

QCoro::Task<> RepositoryReaderBookStore::recordNote(Book book, QString chapterTitle, QString highlightId, QString content,
                                                    QString quote)
{
    if (m_activities) {
        co_await m_activities->recordNote(std::move(book), chapterTitle, highlightId, content, quote);
    }
}

QCoro::Task<> RepositoryReaderBookStore::recordBookCompleted(Book book)
{
    if (m_activities) {
        co_await m_activities->recordBookCompleted(std::move(book));
    }
}

} // namespace wren
