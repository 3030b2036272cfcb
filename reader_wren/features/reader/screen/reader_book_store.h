#pragma once

#include "features/library/book_repository.h"
#include "features/library/models/book.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace wren {

class UserActivityRepository;

// What a reader screen reads and writes of its book: the book list's entry,
// its highlights and bookmarks, the reading position and the activity log.
// A change that could not be stored throws (a message for the reader), so the
// screen can take back what it already showed.
class ReaderBookStore
{
public:
    virtual ~ReaderBookStore() = default;

    virtual QCoro::Task<std::optional<Book>> loadBook(QString bookId) = 0;
    virtual QCoro::Task<> addHighlight(QString bookId, Highlight highlight) = 0;
    virtual QCoro::Task<> removeHighlight(QString bookId, QString highlightId) = 0;
    virtual QCoro::Task<> addBookmark(QString bookId, Bookmark bookmark) = 0;
    virtual QCoro::Task<> removeBookmark(QString bookId, QString bookmarkId) = 0;
    virtual QCoro::Task<> updateProgress(QString bookId, QString cfi, double percentage) = 0;
    virtual QCoro::Task<> setActiveReadingBookId(std::optional<QString> bookId) = 0;
    virtual std::pair<HighlightType, HighlightColor> lastHighlightPreference() const = 0;
    virtual QCoro::Task<> setLastHighlightPreference(HighlightType type, HighlightColor color) = 0;

    // The activity log; best effort.
    virtual QCoro::Task<> recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage,
                                          QString text) = 0;
    virtual QCoro::Task<> recordNote(Book book, QString chapterTitle, QString highlightId, QString content,
                                     QString quote) = 0;
    virtual QCoro::Task<> recordBookCompleted(Book book) = 0;
};

// Starts `work` on `store` without waiting for it. The work keeps the store
// alive to its end, so it finishes even when the screen that owned the store
// closes first; what it throws is logged under `tag`.
void runOnStore(std::shared_ptr<ReaderBookStore> store, std::function<QCoro::Task<>(ReaderBookStore &)> work,
                const QString &tag);

// The store over the app's book repository and activity log.
class RepositoryReaderBookStore final : public ReaderBookStore
{
public:
    RepositoryReaderBookStore(LibraryContext context, UserActivityRepository *activities);

    QCoro::Task<std::optional<Book>> loadBook(QString bookId) override;
    QCoro::Task<> addHighlight(QString bookId, Highlight highlight) override;
    QCoro::Task<> removeHighlight(QString bookId, QString highlightId) override;
    QCoro::Task<> addBookmark(QString bookId, Bookmark bookmark) override;
    QCoro::Task<> removeBookmark(QString bookId, QString bookmarkId) override;
    QCoro::Task<> updateProgress(QString bookId, QString cfi, double percentage) override;
    QCoro::Task<> setActiveReadingBookId(std::optional<QString> bookId) override;
    std::pair<HighlightType, HighlightColor> lastHighlightPreference() const override;
    QCoro::Task<> setLastHighlightPreference(HighlightType type, HighlightColor color) override;
    QCoro::Task<> recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage,
                                  QString text) override;
    QCoro::Task<> recordNote(Book book, QString chapterTitle, QString highlightId, QString content,
                             QString quote) override;
    QCoro::Task<> recordBookCompleted(Book book) override;

private:
    BookRepository m_books;
    UserActivityRepository *m_activities;
};

} // namespace wren
