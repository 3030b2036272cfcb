/*
 * Sets up the environment the notebook tests share: a sandboxed database under a fixed clock,
 * temporary settings, a fake UI host and openers that only record. Data seeded by addBook and
 * addSession goes straight to the database, and the view models under test reach the same database
 * through the library services. Tests read the outcome back with stored, messages and the recorded
 * lists. FailingNotebookStore can be put between a view model and the store to make writes fail.
 */
#include "notebook_ui_fixture.h"

#include "core/database/database_rows.h"
#include "core/day_key.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace wren::testing {

// Throws before the inner store is reached, so a refused write leaves the database unchanged. The
// exception surfaces where the task is awaited.
QCoro::Task<> FailingNotebookStore::saveHighlight(QString bookId, Highlight highlight)
{
    if (failWrites) {
        throw std::runtime_error("磁盘已满");
    }
    co_await m_inner.saveHighlight(std::move(bookId), std::move(highlight));
}

QCoro::Task<> FailingNotebookStore::removeHighlight(QString bookId, QString highlightId)
{
    if (failWrites) {
        throw std::runtime_error("磁盘已满");
    }
    co_await m_inner.removeHighlight(std::move(bookId), std::move(highlightId));
}

// Reading ignores failWrites, as does recordNote; only saving and removing a highlight can be made
// to fail.
QCoro::Task<std::optional<Book>> FailingNotebookStore::loadBook(QString bookId)
{
    co_return co_await m_inner.loadBook(std::move(bookId));
}

QCoro::Task<> FailingNotebookStore::recordNote(Book book, Highlight highlight, QString content)
{
    co_await m_inner.recordNote(std::move(book), std::move(highlight), std::move(content));
}

NotebookUiFixture::NotebookUiFixture()
{
    // Fixes "today" at 4 March 2026, on which the expected day headings, goals and weekly figures
    // depend.
    sandbox.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(20, 0)));
    // The order matters from here: the repository is built on the preferences, the controller on
    // the repository, and the screen services on the controller.
    preferences = std::make_unique<morvik::Preferences>(settingsRoot.filePath(QStringLiteral("prefs.json")));
    settingsRepository = std::make_unique<SettingsRepository>(*preferences, credentials);
    settings = std::make_unique<SettingsController>(*settingsRepository);
    screens = std::make_unique<ScreenServices>(ScreenServices::Parts{&ui, settings.get(), &sync, {}});
    library = std::make_unique<LibraryServices>(context());
    // The openers capture this, so they write into the lists of this very fixture.
    library->setReaderOpener([this](ReaderRequest request) -> QCoro::Task<> {
        opened.append(request);
        co_return;
    });
    library->setNotebookOpener([this](Book book) -> QCoro::Task<> {
        notebooksOpened.append(book.id);
        notebookBooks.append(book);
        co_return;
    });
}

// The destructor body runs before the members are destroyed, so the settings repository still
// exists during the flush.
NotebookUiFixture::~NotebookUiFixture()
{
    // A settings save still queued resumes in the settings repository: let it end first.
    preferences->flushBlocking(2000);
}

// Also called by the initialiser of books, before the constructor body runs. It may therefore use
// only members declared above books, as sandbox, stats and activities are.
LibraryContext NotebookUiFixture::context()
{
    LibraryContext context = sandbox.context();
    context.stats = &stats;
    context.activities = &activities;
    return context;
}

Book NotebookUiFixture::addBook(const QString &id, const QString &title, const QList<Highlight> &highlights,
                                bool withFile)
{
    const QString path = sandbox.sourcePath(id + QStringLiteral(".epub"));
    if (withFile) {
        writeEpub(path, packageXml(title, {}, {}));
    }
    Book book = storedBook(id, QDateTime(QDate(2026, 3, 1), QTime(7, 0)), path);
    book.title = title;
    // saveBooks is handed a whole list, so the books already stored are loaded and passed along
    // with the new one.
    QList<Book> list = QCoro::waitFor(books.loadBooks());
    list.append(book);
    QCoro::waitFor(books.saveBooks(list));
    for (Highlight highlight : highlights) {
        // makeHighlight sets the book to b1, so the id is corrected on a copy for books such as
        // b2.
        highlight.bookId = id;
        QCoro::waitFor(books.addHighlight(id, highlight));
    }
    return stored(id);
}

// The optional is dereferenced directly, so a book with this id must be stored.
Book NotebookUiFixture::stored(const QString &id)
{
    return *QCoro::waitFor(store.loadBook(id));
}

void NotebookUiFixture::addSession(const QDate &day, qint64 seconds, const QString &bookId, const QString &title)
{
    // Static, so row ids stay unique across the fixtures of one process: rs_1, rs_2 and so on.
    static int count = 0;
    const qint64 start = QDateTime(day, QTime(9, 0)).toMSecsSinceEpoch();
    ReadingSessionsCompanion row;
    row.id = QStringLiteral("rs_%1").arg(++count);
    row.bookId = bookId;
    row.bookTitle = title;
    row.date = dayKey(day);
    row.startMs = start;
    // For example, 900 seconds end at 09:15, 900000 ms after the start.
    row.endMs = start + seconds * 1000;
    row.durationSeconds = seconds;
    row.pagesTurned = 3;
    QCoro::waitFor(sandbox.database->insert(row));
}

QStringList NotebookUiFixture::messages() const
{
    QStringList texts;
    for (const morvik::SnackBar &bar : ui.snackBars) {
        texts.append(bar.text);
    }
    return texts;
}

Highlight makeHighlight(const QString &id, HighlightOrigin origin, const QDateTime &createdAt, QList<HighlightNote> notes)
{
    Highlight highlight;
    highlight.id = id;
    highlight.bookId = QStringLiteral("b1");
    highlight.cfiRange = QStringLiteral("epubcfi(/6/4!/4/%1)").arg(id);
    // A chapter thought has no passage; others get a text built from the id, such as 原文 h2, by
    // which tests find their rows.
    highlight.text = origin == HighlightOrigin::chapter ? QString() : QStringLiteral("原文 ") + id;
    highlight.chapterTitle = QStringLiteral("第一章");
    highlight.percentage = 0.25;
    highlight.origin = origin;
    highlight.notes = std::move(notes);
    highlight.createdAt = createdAt;
    return highlight;
}

HighlightNote makeNote(const QString &id, const QString &content, const QDateTime &createdAt)
{
    return HighlightNote{id, content, createdAt, std::nullopt};
}

} // namespace wren::testing
