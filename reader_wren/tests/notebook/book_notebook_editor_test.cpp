/*
 * Checks that edits made through the notebook editor reach the database, that a removed highlight
 * can be put back, and that failed writes leave the stored state on show. The first two tests use
 * a real repository in a sandbox and compare the editor's own copy of the book with a fresh read
 * from the store. The last one swaps in a store whose writes throw. Time comes from a fake clock,
 * so note ids and edit times can be predicted.
 */
#include "test_registry.h"

#include "../data_test_support.h"
#include "../library/library_fixtures.h"

#include "features/library/book_repository.h"
#include "features/notebook/book_notebook_editor.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace wren;
using namespace wren::testing;

namespace {

// The book id is fixed to the one the library fixture stores. A chapter thought belongs to no
// passage, so its text stays empty, and the origin decides what happens when its last note is
// deleted.
Highlight passage(const QString &id, HighlightOrigin origin, QList<HighlightNote> notes = {})
{
    Highlight highlight;
    highlight.id = id;
    highlight.bookId = QStringLiteral("b1");
    highlight.cfiRange = QStringLiteral("epubcfi(/6/4!/4/%1)").arg(id);
    highlight.text = origin == HighlightOrigin::chapter ? QString() : QStringLiteral("原文 ") + id;
    highlight.chapterTitle = QStringLiteral("第一章");
    highlight.origin = origin;
    highlight.notes = std::move(notes);
    highlight.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    return highlight;
}

// No edit time, as for a note that was never changed.
HighlightNote storedNote(const QString &id, const QString &content)
{
    return HighlightNote{id, content, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), std::nullopt};
}

// A library holding one book with the given highlights, read back as stored.
struct NotebookLibrary
{
    // The order of these members matters: each is built from the one before it and destroyed in
    // reverse, so the store never outlives the repository it refers to.
    LibrarySandbox sandbox;
    BookRepository books{sandbox.context()};
    RepositoryNotebookStore store{books, nullptr};

    Book add(const QList<Highlight> &highlights)
    {
        Book book = storedBook(QStringLiteral("b1"), QDateTime(QDate(2026, 3, 1), QTime(7, 0)));
        book.title = QStringLiteral("夜航西飞");
        QList<Book> list{book};
        // The book is saved before its highlights, which are then added one by one under its id.
        QCoro::waitFor(books.saveBooks(list));
        for (const Highlight &highlight : highlights) {
            QCoro::waitFor(books.addHighlight(book.id, highlight));
        }
        return stored();
    }
    // Reads from the store on each call, so a test sees what was written and not a cached copy.
    // The book must have been added first, because the result is dereferenced without a check.
    Book stored() { return *QCoro::waitFor(store.loadBook(QStringLiteral("b1"))); }
};

// Writes fail with a full disk; reading gives the book as it was stored.
class FailingStore final : public NotebookStore
{
public:
    explicit FailingStore(Book stored)
        : m_stored(std::move(stored))
    {
    }
    // The `co_return` after the throw is never reached, but it makes the function a coroutine. The
    // error is therefore kept in the task and raised when the task is awaited, as with a real
    // write that fails, and not at the call.
    QCoro::Task<> saveHighlight(QString, Highlight) override { throw std::runtime_error("磁盘已满"); co_return; }
    QCoro::Task<> removeHighlight(QString, QString) override { throw std::runtime_error("磁盘已满"); co_return; }
    QCoro::Task<std::optional<Book>> loadBook(QString) override
    {
        std::optional<Book> book = m_stored;
        co_return book;
    }
    QCoro::Task<> recordNote(Book, Highlight, QString) override { co_return; }

private:
    Book m_stored;
};

} // namespace

class BookNotebookEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notesAreAddedEditedAndDeletedInTheDatabase()
    {
        NotebookLibrary library;
        const Book book = library.add({passage(QStringLiteral("h1"), HighlightOrigin::manual)});
        BookNotebookEditor editor(book, library.store, library.sandbox.clock);

        // The spaces and the line break around the text are there to be trimmed; the inner text
        // must arrive unchanged.
        QCoro::waitFor(editor.addNote(QStringLiteral("h1"), QStringLiteral("  第一条想法 \n")));
        Highlight stored = library.stored().highlights.value(0);
        QCOMPARE(stored.notes.size(), 1);
        const HighlightNote added = stored.notes.at(0);
        QCOMPARE(added.content, QStringLiteral("第一条想法"));
        // The id is made from the clock's milliseconds, and the clock stands still until the test
        // advances it, so the exact value can be checked.
        QCOMPARE(added.id, QStringLiteral("note-%1").arg(library.sandbox.clock.nowMs()));
        // Adding a note marks the highlight as updated but not the note, which has only a creation
        // time until it is edited.
        QVERIFY(!added.updatedAt);
        QVERIFY(stored.updatedAt);
        QCOMPARE(editor.book().highlights.value(0).notes, stored.notes);

        // Without this step the edit time would equal the creation time, and the checks below
        // could not tell a new edit time from a copied one. After it they lie 60000 ms apart,
        // while the id and creation time stay as they were.
        library.sandbox.clock.advance(std::chrono::minutes(1));
        QCoro::waitFor(editor.editNote(QStringLiteral("h1"), added.id, QStringLiteral(" 改过的想法 ")));
        stored = library.stored().highlights.value(0);
        QCOMPARE(stored.notes.size(), 1);
        QCOMPARE(stored.notes.at(0).content, QStringLiteral("改过的想法"));
        QCOMPARE(stored.notes.at(0).id, added.id);
        QCOMPARE(stored.notes.at(0).createdAt, added.createdAt);
        QCOMPARE(stored.notes.at(0).updatedAt->toMSecsSinceEpoch(), library.sandbox.clock.nowMs());

        // The last note of an ordinary highlight leaves the highlight.
        const auto removed = QCoro::waitFor(editor.deleteNote(QStringLiteral("h1"), added.id));
        // An empty result means no highlight was removed, so there is nothing to offer for undo.
        QVERIFY(!removed);
        QCOMPARE(library.stored().highlights.size(), 1);
        QVERIFY(library.stored().highlights.at(0).notes.isEmpty());
    }

    void undoPutsTheHighlightBackEvenAfterThePageClosed()
    {
        NotebookLibrary library;
        const QList<HighlightNote> notes{storedNote(QStringLiteral("n1"), QStringLiteral("这一章很沉静"))};
        const Book book = library.add({passage(QStringLiteral("h1"), HighlightOrigin::manual),
                                       passage(QStringLiteral("t1"), HighlightOrigin::chapter, notes)});

        // Declared outside the block because it has to outlive the editor: it carries all that is
        // needed to put the thought back later.
        std::optional<RemovedHighlight> removed;
        {
            BookNotebookEditor editor(book, library.store, library.sandbox.clock);
            // The last note of a chapter thought takes the thought with it.
            removed = QCoro::waitFor(editor.deleteNote(QStringLiteral("t1"), QStringLiteral("n1")));
            QVERIFY(removed);
            QCOMPARE(editor.book().highlights.size(), 1);
            QCOMPARE(library.stored().highlights.size(), 1);

            // While the page is shown the thought comes back at the end of its list.
            QCoro::waitFor(editor.restore(*removed));
            QCOMPARE(editor.book().highlights.last().id, QStringLiteral("t1"));
            QCOMPARE(library.stored().highlights.size(), 2);

            // Removes the restored thought a second time, now as a whole highlight, so that the
            // undo below starts after the editor is gone.
            removed = QCoro::waitFor(editor.deleteHighlight(QStringLiteral("t1")));
            QVERIFY(removed);
        }
        QCOMPARE(library.stored().highlights.size(), 1);
        // A static function that needs only the store and the removed highlight, so the undo still
        // works when no editor exists.
        QCoro::waitFor(BookNotebookEditor::restoreStored(library.store, *removed));
        const QList<Highlight> stored = library.stored().highlights;
        QCOMPARE(stored.size(), 2);
        // Looked up by id, because the position of a restored highlight in the stored list is not
        // part of what is checked here.
        const auto thought = std::find_if(stored.cbegin(), stored.cend(),
                                          [](const Highlight &h) { return h.id == QStringLiteral("t1"); });
        QVERIFY(thought != stored.cend());
        // The notes have to return with the highlight, equal to the ones first stored; a bare
        // highlight would lose the reader's text.
        QCOMPARE(thought->notes, notes);
    }

    void aFailedWriteShowsTheStoredStateAndSaysWhy()
    {
        // Built in memory, as this test needs no database. The same book serves as the editor's
        // starting state and as the answer of every later load.
        const Book stored = [] {
            Book book;
            book.id = QStringLiteral("b1");
            book.highlights = {passage(QStringLiteral("h1"), HighlightOrigin::manual,
                                       {storedNote(QStringLiteral("n1"), QStringLiteral("旧想法"))})};
            return book;
        }();
        FailingStore store(stored);
        morvik::FakeClock clock;
        BookNotebookEditor editor(stored, store, clock);
        QSignalSpy failures(&editor, &BookNotebookEditor::failed);

        // The editor catches the store's exception and reports it by signal. If it let the
        // exception through, `waitFor` would raise it here and end the test.
        QCoro::waitFor(editor.addNote(QStringLiteral("h1"), QStringLiteral("新想法")));
        QCOMPARE(failures.size(), 1);
        QCoro::waitFor(editor.editNote(QStringLiteral("h1"), QStringLiteral("n1"), QStringLiteral("改写")));
        QCOMPARE(failures.size(), 2);
        const auto removed = QCoro::waitFor(editor.deleteHighlight(QStringLiteral("h1")));

        // A removal that could not be written returns nothing, so no undo is offered for a
        // highlight that is still stored.
        QVERIFY(!removed);
        QCOMPARE(failures.size(), 3);
        for (const auto &failure : failures) {
            // The message joins a fixed prefix with the text of the exception, so the reader
            // learns the cause.
            QCOMPARE(failure.at(0).toString(), QStringLiteral("保存失败：磁盘已满"));
        }
        // None of the three attempts may leave a trace: no added note, no changed text and no
        // missing highlight.
        QCOMPARE(editor.book().highlights, stored.highlights);
    }
};

WRENLY_TEST(BookNotebookEditorTest)
#include "book_notebook_editor_test.moc"
