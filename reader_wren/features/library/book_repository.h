#pragma once

#include "library_context.h"
#include "models/book.h"
#include "models/highlight.h"

#include "utils/step_task.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace wren {

// Title, author and the written cover of one book file.
struct ExtractedBookInfo
{
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> coverPath;
};

// The facade every screen reads and changes the library through. It holds no
// state: every instance works on the shared book list. Each change reads,
// changes and writes the list as one step of the book list's chain, so two
// overlapping changes (two screens, cloud sync, the cover repair) never undo
// each other, and completes only once the list holding it is on disk.
class BookRepository
{
public:
    static inline const QString kActiveBookKey = QStringLiteral("reader_wren.active_reading_book_id");
    static inline const QString kLastHighlightTypeKey = QStringLiteral("reader_wren.last_highlight_type");
    static inline const QString kLastHighlightColorKey = QStringLiteral("reader_wren.last_highlight_color");

    explicit BookRepository(LibraryContext context);

    // Filled and cleared by cloud sync; called after the save they report, never awaited.
    static inline std::function<void(const Book &)> onBookAdded;
    static inline std::function<void(const QString &bookId)> onBookChanged;
    static inline std::function<void(const QString &bookId)> onBookProgressSaved;
    static inline std::function<void(const Book &)> onBookDeleted;

    // Most recently read (or added) first; starts the cover repair without waiting for it.
    QCoro::Task<QList<Book>> loadBooks();
    // One book with its highlights, reading the database for that book alone;
    // none when the list has no book with the id.
    QCoro::Task<std::optional<Book>> loadBook(QString bookId);
    // The books in stored order without their highlights: for pages that show
    // books but not what is marked in them. The database is not read.
    QCoro::Task<QList<Book>> loadBookList();
    QCoro::Task<> saveBooks(QList<Book> books);

    QCoro::Task<std::optional<Book>> updateBook(Book book);
    // Throws std::invalid_argument "书名不能为空" for a blank title.
    QCoro::Task<std::optional<Book>> updateBookMetadata(QString bookId, QString title, QString author);
    QCoro::Task<std::optional<Book>> updateBookProgress(QString bookId, std::optional<QString> position, double fraction);
    QCoro::Task<std::optional<Book>> addBookmark(QString bookId, Bookmark bookmark);
    QCoro::Task<std::optional<Book>> removeBookmark(QString bookId, QString bookmarkId);
    QCoro::Task<std::optional<Book>> addHighlight(QString bookId, Highlight highlight);
    // `key` is a highlight id or a CFI range.
    QCoro::Task<std::optional<Book>> removeHighlight(QString bookId, QString key);
    // Deletes the book's file and cover, but only where they lie in the data
    // folder's "books" and "covers": a path from stored or synced JSON never
    // makes the app delete anything else.
    QCoro::Task<> deleteBook(Book book);

    QCoro::Task<> setActiveReadingBookId(std::optional<QString> bookId);
    std::optional<QString> getActiveReadingBookId() const;
    QCoro::Task<std::optional<Book>> resolveStartupResumeBook();

    QCoro::Task<> setLastHighlightPreference(HighlightType type, HighlightColor color);
    std::pair<HighlightType, HighlightColor> getLastHighlightPreference() const;

    // Reads the book file and writes its cover into "covers", off the UI
    // thread. Throws BookIntakeError with a message for the user when the file
    // cannot be read as a book of its format.
    QCoro::Task<ExtractedBookInfo> readBookInfo(QString bookId, QString filePath, std::optional<BookFormat> format = std::nullopt);
    // readBookInfo, but the empty value (after a warning) when the file cannot be read.
    QCoro::Task<ExtractedBookInfo> extractInfo(QString bookId, QString filePath, std::optional<BookFormat> format = std::nullopt);

    // The cover repair started by loadBooks. One pass runs at a time; a load
    // while it runs starts none. It writes back only its own changes, to the
    // books still in the list.
    QCoro::Task<> repairCoversIfNeeded(QList<Book> books);
    static bool coverRepairRunning();

    // Appends `books` to the list as it is now, in one chain step.
    QCoro::Task<> appendBooks(QList<Book> books);
    // The ids in the stored list.
    QCoro::Task<QSet<QString>> loadIds();

    const LibraryContext &context() const { return m_context; }

private:
    morvik::StepTask<QList<Book>> loadInsideChain();
    // One chain step: hands the first book with `bookId` to `change` and stores what it returns.
    QCoro::Task<std::optional<Book>> changeBook(QString bookId, std::function<Book(const Book &)> change);
    // changeBook, calling `slot` with the id inside the step when the book was
    // found. The slot is passed by reference so that it is read then.
    QCoro::Task<std::optional<Book>> changeBookAndReport(QString bookId, std::function<Book(const Book &)> change,
                                                         const std::function<void(const QString &)> &slot);
    QCoro::Task<std::optional<Book>> refreshBookHighlights(QString bookId);

    LibraryContext m_context;
};

} // namespace wren
