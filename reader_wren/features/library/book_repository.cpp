/*
 * Reads and changes the book list in steps handed to the storage's run(), so a change works on the
 * list as earlier steps of that chain left it. Highlights come from the database; the copy stored
 * with the list is refreshed after a highlight is added or removed and stands in when a load
 * cannot read the database. Edits to details, progress and bookmarks report to a slot inside the
 * step that makes them. Loading a list that is not empty also starts a detached pass that looks
 * for missing covers. The active book and the last highlight style are plain preferences, read and
 * written outside the chain.
 */
#include "book_repository.h"

#include "book_files.h"
#include "book_intake_error.h"
#include "change_slot.h"
#include "books_storage.h"
#include "epub_metadata_parser.h"
#include "highlight_repository.h"
#include "pdf_metadata_parser.h"

#include "core/pdf_engine/pdf_error.h"
#include "features/stats/reading_stats_repository.h"

#include "log/unified_log.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace wren {

namespace {

const QString kBookRepositoryTag = QStringLiteral("BookRepository");

// Shared by all repositories in the process, since the repair runs on a repository of its own. It
// is a plain bool without a lock, so its readers and writers have to stay on one thread.
bool s_coverRepairRunning = false;

// BookIntakeError stores its message with toStdString(), which is UTF-8, so decoding as UTF-8 here
// gives the Chinese texts back unharmed.
QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A book that was never read counts by the day it was added: one added on the 5th and unread ranks
// below one added on the 1st and last read on the 9th.
QDateTime sortKey(const Book &book)
{
    return book.lastReadAt.value_or(book.addedAt);
}

void callSlot(const std::function<void(const QString &)> &slot, const QString &id)
{
    callChangeSlot(kBookRepositoryTag, slot, id);
}

// The error text of writing a cover; empty when it was written.
QString writeCover(const QString &path, const QByteArray &bytes)
{
    // QSaveFile does not create folders, so the parent has to exist first; mkpath also succeeds
    // when it is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("无法创建封面文件夹");
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed or
    // short write leaves an earlier cover at this path untouched.
    QSaveFile file(path);
    // The order matters: the write needs an open file, and a short write must stop the chain
    // before commit() would replace the old cover.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("无法写入封面：%1").arg(file.errorString());
    }
    return {};
}

// Whatever is not a missing file is worded as damaged, so callers must first sort out the kinds
// that are no reason to refuse, as readBookInfo does.
QString pdfRefusal(const PdfError &error)
{
    return error.kind() == PdfError::Kind::fileMissing ? QStringLiteral("文件不存在") : QStringLiteral("PDF 文件已损坏，无法打开");
}

// What the repair found for one book.
struct CoverRepair
{
    QString id;
    ExtractedBookInfo info;
};

// Applies a repair to the book as it is now in the list; nullopt when it adds nothing.
std::optional<Book> repaired(const Book &book, const ExtractedBookInfo &info)
{
    // Author and title only fill gaps and never overwrite what the book has. With a book titled
    // "Notes" without an author, and a file saying "Draft" by "A. Writer", the author is taken and
    // "Notes" stays.
    const bool authorFound = info.author.has_value() && book.author.isEmpty();
    const bool titleFound = info.title.has_value() && !info.title->isEmpty() && book.title.isEmpty();
    // A found cover path is enough by itself; whether the book still lacks a cover is not tested
    // here but in the loop of repairCoversIfNeeded.
    if (!info.coverPath && !authorFound && !titleFound) {
        return std::nullopt;
    }
    Book::Changes changes;
    changes.coverPath = info.coverPath;
    if (authorFound) {
        changes.author = *info.author;
    }
    if (titleFound) {
        changes.title = *info.title;
    }
    return book.copyWith(changes);
}

} // namespace

BookRepository::BookRepository(LibraryContext context)
    : m_context(std::move(context))
{
}

// Must run as a step of the storage chain, which loadBooks sees to. It joins the stored list with
// the highlights of the database and sorts the result; the stored order itself is not changed.
morvik::StepTask<QList<Book>> BookRepository::loadInsideChain()
{
    // The database is read while the list is still being read at start-up.
    auto highlights = m_context.highlights.loadAllGroupedByBook();
    co_await m_context.storage.loaded();
    QList<Book> books = m_context.storage.books();
    if (books.isEmpty()) {
        co_return books;
    }
    try {
        const HighlightsByBook grouped = co_await std::move(highlights);
        // The map holds pointers into `grouped` to spare copying the lists, so it must not outlive
        // `grouped` or be used after a change to it. Both end with this try block.
        QHash<QString, const QList<Highlight> *> byBook;
        byBook.reserve(qsizetype(grouped.size()));
        for (const auto &[bookId, highlights] : grouped) {
            byBook.insert(bookId, &highlights);
        }
        for (Book &book : books) {
            // value() gives a null pointer for a book without rows in the database; such a book
            // keeps what the stored list gave it.
            if (const QList<Highlight> *found = byBook.value(book.id)) {
                book.highlights = *found;
            }
        }
    } catch (const DatabaseAnswerDropped &) {
        // Caught ahead of the general handler so that a dropped answer reaches the caller instead
        // of being taken for a failed read and answered from the stored copy.
        throw;
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("load highlights from db failed, fallback to json: ") + errorText(error));
        // The whole list is fetched anew, which also discards highlights already filled in before
        // the failure.
        books = m_context.storage.booksWithHighlights(m_context.clock.nowMs());
    }
    // Latest first. The sort is stable, so books with equal times keep their stored order and do
    // not swap places between loads.
    std::stable_sort(books.begin(), books.end(), [](const Book &a, const Book &b) { return sortKey(a) > sortKey(b); });
    co_return books;
}

QCoro::Task<QList<Book>> BookRepository::loadBooks()
{
    auto load = m_context.storage.run([this]() { return loadInsideChain(); });
    QList<Book> books = co_await std::move(load);
    // The flag is tested here only to spare making a repository for nothing; repairCoversIfNeeded
    // tests it again before it starts work.
    if (!books.isEmpty() && !s_coverRepairRunning) {
        // Repositories are made and dropped freely, so the repair keeps its own.
        auto repository = std::make_shared<BookRepository>(m_context);
        morvik::spawnDetached(kBookRepositoryTag, [repository, books]() { return repository->repairCoversIfNeeded(books); });
    }
    co_return books;
}

// Gives nullopt for an unknown id. Follows the same path as loadInsideChain for a single book,
// including the fallback to the stored highlights, but starts no cover repair.
QCoro::Task<std::optional<Book>> BookRepository::loadBook(QString bookId)
{
    auto step = [this, bookId]() -> morvik::StepTask<std::optional<Book>> {
        // Started before the wait for the list, so that at start-up the two reads overlap. The
        // price is a query made in vain when the id turns out to be unknown.
        auto highlights = m_context.highlights.loadByBook(bookId);
        co_await m_context.storage.loaded();
        std::optional<Book> found;
        for (const Book &book : m_context.storage.books()) {
            if (book.id == bookId) {
                found = book;
                break;
            }
        }
        if (!found) {
            co_return found;
        }
        try {
            found->highlights = co_await std::move(highlights);
        } catch (const DatabaseAnswerDropped &) {
            throw;
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("load highlights from db failed, fallback to json: ") + errorText(error));
            for (const Book &book : m_context.storage.booksWithHighlights(m_context.clock.nowMs())) {
                if (book.id == bookId) {
                    // The stored version replaces the whole book, not only its highlights. Should
                    // the id be absent from that list, `found` stays as it was read above.
                    found = book;
                    break;
                }
            }
        }
        co_return found;
    };
    auto task = m_context.storage.run(std::move(step));
    co_return co_await std::move(task);
}

// The cheap way to the list: no database query, no sorting by last reading and no cover repair.
// Callers that need current highlights or the shelf order use loadBooks.
QCoro::Task<QList<Book>> BookRepository::loadBookList()
{
    auto step = [this]() -> morvik::StepTask<QList<Book>> {
        co_await m_context.storage.loaded();
        co_return m_context.storage.books();
    };
    auto task = m_context.storage.run(std::move(step));
    co_return co_await std::move(task);
}

// Replaces the list as a whole, so a book absent from `books` drops out of it, and one changed
// since the caller loaded its copy is set back to that copy. No change slot is called.
QCoro::Task<> BookRepository::saveBooks(QList<Book> books)
{
    auto save = m_context.storage.run([this, books = std::move(books)]() -> morvik::StepTask<> {
        m_context.storage.replaceBooks(books);
        co_return;
    });
    co_await std::move(save);
}

// The quiet variant: nothing is reported to a slot. `change` is given the book as it is when the
// step runs, not as the caller last saw it, so it should build on its argument.
QCoro::Task<std::optional<Book>> BookRepository::changeBook(QString bookId, std::function<Book(const Book &)> change)
{
    // The book's own fields change; its highlight copy stays as stored, so the
    // database is not read.
    auto step = [this, bookId, change = std::move(change)]() -> morvik::StepTask<std::optional<Book>> {
        co_return m_context.storage.changeBook(bookId, change, m_context.clock.nowMs());
    };
    auto task = m_context.storage.run(std::move(step));
    co_return co_await std::move(task);
}

// `slot` is held by reference until the step has run, so it has to outlive the returned task; a
// temporary function must not be passed.
QCoro::Task<std::optional<Book>> BookRepository::changeBookAndReport(QString bookId, std::function<Book(const Book &)> change,
                                                                      const std::function<void(const QString &)> &slot)
{
    // The slot runs inside the step that makes the change, not once it is on
    // disk: cloud sync marks the book changed before any later step of the
    // chain (a pass applying a pulled version of it) can see the list.
    auto step = [this, bookId, change = std::move(change), &slot]() -> morvik::StepTask<std::optional<Book>> {
        std::optional<Book> result = m_context.storage.changeBook(bookId, change, m_context.clock.nowMs());
        // An empty result means there was no book to change, and then nothing is reported.
        if (result) {
            callSlot(slot, bookId);
        }
        co_return result;
    };
    auto task = m_context.storage.run(std::move(step));
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<Book>> BookRepository::updateBook(Book book)
{
    const QString id = book.id;
    // The current book is ignored and replaced outright, so changes made since the caller loaded
    // its copy are lost. The narrower methods below touch only their own fields and suit a change
    // to one part better.
    std::function<Book(const Book &)> change = [book](const Book &) { return book; };
    auto task = changeBookAndReport(id, std::move(change), onBookChanged);
    co_return co_await std::move(task);
}

// Both texts are trimmed before they are stored, so " Notes " becomes "Notes". An empty author is
// accepted; a title that is blank after trimming throws before anything is changed.
QCoro::Task<std::optional<Book>> BookRepository::updateBookMetadata(QString bookId, QString title, QString author)
{
    const QString newTitle = morvik::trimUnicode(title);
    const QString newAuthor = morvik::trimUnicode(author);
    if (newTitle.isEmpty()) {
        throw std::invalid_argument("书名不能为空");
    }
    QString oldTitle;
    // The old title is taken inside the step, so it is the one really being replaced. Capturing it
    // by reference works because this coroutine keeps the variable while it waits for the task.
    std::function<Book(const Book &)> change = [&oldTitle, newTitle, newAuthor](const Book &book) {
        oldTitle = book.title;
        return book.copyWith({.title = newTitle, .author = newAuthor});
    };
    auto task = changeBookAndReport(bookId, std::move(change), onBookChanged);
    const std::optional<Book> result = co_await std::move(task);
    if (!result) {
        co_return std::nullopt;
    }
    // The statistics carry their own copy of the title and need an update only when it really
    // changed. They may be absent from the context.
    if (oldTitle != newTitle && m_context.stats) {
        try {
            co_await m_context.stats->updateBookTitle(bookId, newTitle);
        } catch (const std::exception &error) {
            // The new title is already in the list at this point, so a failure in the statistics
            // is logged and the caller still gets the changed book.
            morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("sync session bookTitle failed for %1: %2").arg(bookId, errorText(error)));
        }
    }
    co_return result;
}

// Reports through onBookProgressSaved instead of onBookChanged, so listeners can tell saving a
// reading position from an edit.
QCoro::Task<std::optional<Book>> BookRepository::updateBookProgress(QString bookId, std::optional<QString> position,
                                                                     double fraction)
{
    // Taken at the call, not when the step runs, so waiting behind other steps does not shift the
    // reading time that the shelf is sorted by.
    const QDateTime now = m_context.clock.now();
    std::function<Book(const Book &)> change = [position, fraction, now](const Book &book) {
        return book.copyWith({.lastCfi = position, .lastPercentage = fraction, .lastReadAt = now});
    };
    auto task = changeBookAndReport(bookId, std::move(change), onBookProgressSaved);
    co_return co_await std::move(task);
}

// Puts the new bookmark first and keeps one per position: adding one at B to the list [A, B] gives
// [new B, A], with the old B and its id gone.
QCoro::Task<std::optional<Book>> BookRepository::addBookmark(QString bookId, Bookmark bookmark)
{
    std::function<Book(const Book &)> change = [bookmark](const Book &book) {
        QList<Bookmark> marks;
        marks.append(bookmark);
        for (const Bookmark &existing : book.bookmarks) {
            if (existing.cfi != bookmark.cfi) {
                marks.append(existing);
            }
        }
        return book.copyWith({.bookmarks = marks});
    };
    auto task = changeBookAndReport(bookId, std::move(change), onBookChanged);
    co_return co_await std::move(task);
}

// Matches by bookmark id, whereas addBookmark compares positions. An id that is not found leaves
// the bookmarks as they are.
QCoro::Task<std::optional<Book>> BookRepository::removeBookmark(QString bookId, QString bookmarkId)
{
    std::function<Book(const Book &)> change = [bookmarkId](const Book &book) {
        QList<Bookmark> marks = book.bookmarks;
        marks.removeIf([&](const Bookmark &mark) { return mark.id == bookmarkId; });
        return book.copyWith({.bookmarks = marks});
    };
    auto task = changeBookAndReport(bookId, std::move(change), onBookChanged);
    co_return co_await std::move(task);
}

// Copies the database's rows for one book into the list, so that the stored fallback copy keeps
// up. It uses the quiet changeBook, so no slot hears of it.
QCoro::Task<std::optional<Book>> BookRepository::refreshBookHighlights(QString bookId)
{
    const QList<Highlight> rows = co_await m_context.highlights.loadByBook(bookId);
    std::function<Book(const Book &)> change = [rows](const Book &book) { return book.copyWith({.highlights = rows}); };
    auto task = changeBook(bookId, std::move(change));
    co_return co_await std::move(task);
}

// The database is written first because the refresh reads the rows back from it; the other way
// round the list would store the state before the change. If the write throws, the list is not
// touched.
QCoro::Task<std::optional<Book>> BookRepository::addHighlight(QString bookId, Highlight highlight)
{
    co_await m_context.highlights.upsert(bookId, std::move(highlight));
    co_return co_await refreshBookHighlights(bookId);
}

QCoro::Task<std::optional<Book>> BookRepository::removeHighlight(QString bookId, QString key)
{
    co_await m_context.highlights.remove(bookId, std::move(key));
    co_return co_await refreshBookHighlights(bookId);
}

// Files go first and the list entry last. When a removal fails, the exception leaves the book in
// the list, so the deletion can be tried again.
QCoro::Task<> BookRepository::deleteBook(Book book)
{
    std::vector<QString> files{book.filePath};
    if (book.coverPath) {
        files.push_back(*book.coverPath);
    }
    for (const QString &path : files) {
        // A missing file is no error. This lets a second attempt get through when the first one
        // removed the book file and then failed on the cover.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            continue;
        }
        // Only files inside the data folder are removed. Another path is left on disk with a
        // warning, and the book still leaves the list.
        if (!BookFiles::isManagedPath(m_context.dataDirectory, path)) {
            morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("refused to delete a file outside the data folder for book %1").arg(book.id));
            continue;
        }
        QFile file(path);
        if (!file.remove()) {
            throw std::runtime_error(QStringLiteral("删除书籍文件失败：%1").arg(file.errorString()).toStdString());
        }
    }
    const QString id = book.id;
    // Cloud sync records the deletion inside the step, as with changes.
    auto remove = m_context.storage.run([this, id, book]() -> morvik::StepTask<> {
        m_context.storage.removeBook(id);
        // The slot gets the whole book and not just its id, because by now the book can no longer
        // be looked up in the list.
        callChangeSlot(kBookRepositoryTag, onBookDeleted, book);
        co_return;
    });
    co_await std::move(remove);
}

QCoro::Task<> BookRepository::setActiveReadingBookId(std::optional<QString> bookId)
{
    morvik::Preferences &preferences = m_context.storage.preferences();
    if (bookId) {
        co_await preferences.setString(kActiveBookKey, *bookId);
    } else {
        // No active book is stored as a missing key, which getActiveReadingBookId hands back as
        // nullopt.
        co_await preferences.remove(kActiveBookKey);
    }
}

std::optional<QString> BookRepository::getActiveReadingBookId() const
{
    return m_context.storage.preferences().getString(kActiveBookKey);
}

// Without a stored id it returns before any book is loaded. An id whose book has since been
// deleted also ends in nullopt, and the preference is left as it is. Going through loadBooks means
// the cover repair may start here too.
QCoro::Task<std::optional<Book>> BookRepository::resolveStartupResumeBook()
{
    const std::optional<QString> id = getActiveReadingBookId();
    if (!id) {
        co_return std::nullopt;
    }
    const QList<Book> books = co_await loadBooks();
    for (const Book &book : books) {
        if (book.id == *id) {
            co_return book;
        }
    }
    co_return std::nullopt;
}

// Stored as names, which getLastHighlightPreference compares literally; a changed name there or
// here would make saved choices fall back to its defaults. The two writes are separate, so a
// failure of the second leaves a new type beside the old colour.
QCoro::Task<> BookRepository::setLastHighlightPreference(HighlightType type, HighlightColor color)
{
    morvik::Preferences &preferences = m_context.storage.preferences();
    co_await preferences.setString(kLastHighlightTypeKey, highlightTypeName(type));
    co_await preferences.setString(kLastHighlightColorKey, highlightColorName(color));
}

std::pair<HighlightType, HighlightColor> BookRepository::getLastHighlightPreference() const
{
    const morvik::Preferences &preferences = m_context.storage.preferences();
    // There are two levels of default. With nothing saved, the names "straight" and "red" apply; a
    // saved name that is not recognised falls to the marker and yellow set below. That is also how
    // a saved marker or yellow is read, as neither is compared by name.
    const QString typeName = preferences.getString(kLastHighlightTypeKey).value_or(QStringLiteral("straight"));
    const QString colorName = preferences.getString(kLastHighlightColorKey).value_or(QStringLiteral("red"));
    HighlightType type = HighlightType::marker;
    if (typeName == QLatin1String("straight")) {
        type = HighlightType::straight;
    } else if (typeName == QLatin1String("wavy")) {
        type = HighlightType::wavy;
    }
    HighlightColor color = HighlightColor::yellow;
    const std::pair<const char *, HighlightColor> named[] = {{"red", HighlightColor::red},
                                                            {"purple", HighlightColor::purple},
                                                            {"blue", HighlightColor::blue},
                                                            {"green", HighlightColor::green}};
    for (const auto &[name, value] : named) {
        if (colorName == QLatin1String(name)) {
            color = value;
        }
    }
    return {type, color};
}

// The strict reader: it throws when the file cannot be taken in or its cover cannot be written.
// For a PDF it fills in at most the cover path, never title or author. Without `format` the file's
// path decides.
QCoro::Task<ExtractedBookInfo> BookRepository::readBookInfo(QString bookId, QString filePath, std::optional<BookFormat> format)
{
    const BookFormat resolved = format.value_or(bookFormatFromPath(filePath));
    ExtractedBookInfo info;
    QByteArray coverBytes;
    if (resolved == BookFormat::pdf) {
        try {
            const PdfMetadata metadata = co_await PdfMetadataParser::read(filePath, m_context.pdfEngine, m_context.pdfFonts);
            coverBytes = metadata.thumbnailBytes.value_or(QByteArray());
        } catch (const PdfError &error) {
            // Only a document that cannot be opened is refused. A locked one
            // is a book all the same (it opens once its password is given), and
            // a first page that cannot be drawn costs only the cover.
            if (error.kind() == PdfError::Kind::damaged || error.kind() == PdfError::Kind::fileMissing) {
                throw BookIntakeError(pdfRefusal(error));
            }
        }
    } else {
        const EpubMetadata metadata = co_await EpubMetadataParser::readAsync(filePath);
        info.title = metadata.title;
        info.author = metadata.author;
        coverBytes = metadata.coverBytes.value_or(QByteArray());
    }
    // No cover is an ordinary result, not a failure. The PDF errors let through above also end
    // here, with nothing filled in.
    if (coverBytes.isEmpty()) {
        co_return info;
    }
    // The file name is built from the book id, so an id that is not fit for one gives no path and
    // is refused before anything is written.
    const std::optional<QString> path = BookFiles::coverPath(m_context.dataDirectory, bookId, resolved);
    if (!path) {
        throw BookIntakeError(QStringLiteral("书籍编号不能用作文件名"));
    }
    // The disk work runs on a pool thread, with its own copies of the path and bytes. Its failure
    // comes back as text and is turned into an exception here.
    const QString problem = co_await QtConcurrent::run(writeCover, *path, coverBytes);
    if (!problem.isEmpty()) {
        throw BookIntakeError(problem);
    }
    // Set only once the file is in place, so a returned path points to a cover that was written.
    info.coverPath = *path;
    co_return info;
}

// The lenient form of readBookInfo: any standard exception, a refusal included, is logged and
// becomes an empty result. Title and author are then lost too, even if only writing the cover
// failed. Callers that must turn a bad file away need readBookInfo.
QCoro::Task<ExtractedBookInfo> BookRepository::extractInfo(QString bookId, QString filePath, std::optional<BookFormat> format)
{
    try {
        // The co_await has to stay inside the try: the exception surfaces when the task is
        // awaited, so handing the task on would bypass the handler.
        co_return co_await readBookInfo(bookId, filePath, format);
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("metadata parse failed for %1: %2").arg(filePath, errorText(error)));
    }
    co_return ExtractedBookInfo{};
}

bool BookRepository::coverRepairRunning()
{
    return s_coverRepairRunning;
}

// Works in two phases: the files are parsed outside the storage chain, so other steps need not
// wait for them, and the findings are then applied in a single step.
QCoro::Task<> BookRepository::repairCoversIfNeeded(QList<Book> books)
{
    // Nothing is awaited between this test and setting the flag, so a second coroutine on the same
    // thread cannot slip in between.
    if (s_coverRepairRunning) {
        co_return;
    }
    s_coverRepairRunning = true;
    // Clears the flag on every way out, including the early return and an exception; a flag left
    // set would stop cover repairs until the app is restarted.
    struct Release
    {
        ~Release() { s_coverRepairRunning = false; }
    } release;

    std::vector<CoverRepair> found;
    for (const Book &book : books) {
        // A recorded path is not enough, the file must exist as well, so covers deleted from disk
        // are made again.
        if (book.coverPath && QFileInfo::exists(*book.coverPath)) {
            continue;
        }
        try {
            ExtractedBookInfo info = co_await extractInfo(book.id, book.filePath);
            // Tried on the loaded copy only to drop books that gain nothing; the step below
            // decides again on the current one.
            if (repaired(book, info)) {
                found.push_back(CoverRepair{book.id, std::move(info)});
            }
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(kBookRepositoryTag, QStringLiteral("repair cover failed for %1: %2").arg(book.id, errorText(error)));
        }
    }
    if (found.empty()) {
        co_return;
    }
    // Applied to the list as it is now: a book imported or changed while the
    // files were parsed stays as it is, a book deleted meanwhile stays deleted.
    auto step = [this, found = std::move(found)]() -> morvik::StepTask<> {
        for (const CoverRepair &repair : found) {
            // Stays false when the book is gone, since the change function is then not called, and
            // when the book no longer gains anything. In both cases no slot is called.
            bool applied = false;
            m_context.storage.changeBook(
                repair.id,
                [&](const Book &book) {
                    const std::optional<Book> changed = repaired(book, repair.info);
                    applied = changed.has_value();
                    return changed.value_or(book);
                },
                m_context.clock.nowMs());
            if (applied) {
                callSlot(onBookChanged, repair.id);
            }
        }
        co_return;
    };
    auto apply = m_context.storage.run(std::move(step));
    co_await std::move(apply);
}

// Adds to the list without calling a slot or comparing with the books already there; unique ids
// and the check for duplicates are up to the caller.
QCoro::Task<> BookRepository::appendBooks(QList<Book> added)
{
    auto append = m_context.storage.run([this, added = std::move(added)]() -> morvik::StepTask<> {
        m_context.storage.appendBooks(added);
        co_return;
    });
    co_await std::move(append);
}

// Read as a step of the chain, so the ids of books appended by earlier steps are included. Books
// added after it are not, so the set alone does not reserve an id.
QCoro::Task<QSet<QString>> BookRepository::loadIds()
{
    auto load = m_context.storage.run([this]() -> morvik::StepTask<QSet<QString>> { co_return m_context.storage.ids(); });
    co_return co_await std::move(load);
}

} // namespace wren
