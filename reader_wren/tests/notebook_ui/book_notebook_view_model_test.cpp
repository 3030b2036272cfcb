/*
 * Checks the notebook page of a single book against a sandboxed library database, with a fake UI
 * host answering the dialogs. A test creates a NotebookUiFixture, stores a book with addBook and
 * gets its page from pageFor. It then drives a coroutine of the page to its end with
 * QCoro::waitFor. Results are compared on two sides: the cards the page shows, and the book read
 * back through fixture.stored. Dialog answers have to be queued with ui.answer before the run
 * method that opens the dialog is called.
 */
#include "test_registry.h"

#include "notebook_ui_fixture.h"

#include "features/notebook/screens/book_notebook_view_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace wren;
using namespace wren::testing;

namespace {

// Base time for the highlights. Tests add seconds to it, so the expected newest-first order
// follows from the offsets.
const QDateTime kMorning(QDate(2026, 3, 1), QTime(8, 0));

// The page gets raw pointers to objects owned by the fixture, so it has to be destroyed first; the
// tests ensure this by declaring the fixture before the page. Returning a unique_ptr lets a test
// end the page early, as the undo test does.
std::unique_ptr<BookNotebookViewModel> pageFor(NotebookUiFixture &fixture, const Book &book)
{
    auto page = std::make_unique<BookNotebookViewModel>();
    page->setServices(fixture.screens.get());
    page->setLibrary(fixture.library.get());
    page->setBook(book);
    return page;
}

// Keeps the order of the cards, so comparing the result checks the sorting as well as the
// filtering.
QStringList cardIds(const BookNotebookViewModel &page)
{
    QStringList ids;
    for (const QVariant &card : page.cards()) {
        ids << card.toMap().value(QStringLiteral("id")).toString();
    }
    return ids;
}

QStringList noteContents(const Highlight &highlight)
{
    QStringList contents;
    for (const HighlightNote &note : highlight.notes) {
        contents << note.content;
    }
    return contents;
}

} // namespace

// Qt Test runs the private slots as test functions. The class has Q_OBJECT inside a .cpp file, so
// the .moc include at the end is needed for it to link.
class BookNotebookViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Search looks in the passage, the notes and the chapter, whatever the case.
    void searchAndExport()
    {
        NotebookUiFixture fixture;
        // A chapter highlight from makeHighlight has empty text, so this one can match a search
        // only by its note or its chapter title.
        Highlight thought = makeHighlight(QStringLiteral("h1"), HighlightOrigin::chapter, kMorning,
                                          {makeNote(QStringLiteral("n1"), QStringLiteral("读后感"), kMorning)});
        // makeHighlight gives its highlights the same chapter title. Replacing it here makes 归途
        // match h1 alone.
        thought.chapterTitle = QStringLiteral("第二章 归途");
        const Highlight noted = makeHighlight(QStringLiteral("h2"), HighlightOrigin::manual, kMorning.addSecs(60),
                                              {makeNote(QStringLiteral("n2"), QStringLiteral("Note ABC"), kMorning)});
        const Highlight plain = makeHighlight(QStringLiteral("h3"), HighlightOrigin::manual, kMorning.addSecs(120));
        const Book book = fixture.addBook(QStringLiteral("b1"), QStringLiteral("夜航西飞"), {thought, noted, plain});
        auto page = pageFor(fixture, book);

        QCOMPARE(page->title(), QStringLiteral("夜航西飞"));
        // Three highlights, and two notes: n1 on h1 and n2 on h2, while h3 has none.
        QCOMPARE(page->subtitle(), QStringLiteral("3 处划线 · 2 条想法"));
        // Newest first: h3 is dated 08:02, h2 08:01 and h1 08:00.
        QCOMPARE(cardIds(*page), (QStringList{"h3", "h2", "h1"}));
        // The spaces around the query are ignored and abc matches "Note ABC", which leaves h2.
        page->setQuery(QStringLiteral("  abc "));
        QCOMPARE(cardIds(*page), QStringList{"h2"});
        page->setQuery(QStringLiteral("归途"));
        QCOMPARE(cardIds(*page), QStringList{"h1"});
        page->setQuery(QStringLiteral("无此词"));
        QVERIFY(cardIds(*page).isEmpty());
        QCOMPARE(page->emptyText(), QStringLiteral("未搜索到包含 \"无此词\" 的划线或想法"));
        page->setQuery(QString());
        QCOMPARE(cardIds(*page).size(), 3);

        // Answering true makes the page copy the Markdown; the same dialog answered with nullopt
        // in the test of the whole notebook copies nothing.
        fixture.ui.answer(QStringLiteral("MarkdownExportDialog"), QVariant(true));
        QCoro::waitFor(page->runExport());
        const morvik::UiView shown = fixture.ui.shown.last();
        QCOMPARE(shown.properties.value(QStringLiteral("title")).toString(), QStringLiteral("《夜航西飞》笔记导出"));
        const QString markdown = shown.properties.value(QStringLiteral("markdown")).toString();
        QVERIFY(markdown.startsWith(QStringLiteral("# 《夜航西飞》读书笔记\n")));
        // The clipboard must hold exactly the text the dialog was given, not a second rendering of
        // it.
        QCOMPARE(QGuiApplication::clipboard()->text(), markdown);
        QCOMPARE(fixture.messages().last(), QStringLiteral("已复制 Markdown 笔记到剪贴板"));

        // A book without highlights gets its own empty text, distinct from the one for a search
        // without results, and offers no export.
        auto empty = pageFor(fixture, fixture.addBook(QStringLiteral("b2"), QStringLiteral("空"), {}));
        QVERIFY(!empty->canExport());
        QCOMPARE(empty->emptyText(), QStringLiteral("本书暂无划线与想法"));
    }

    // Every change reaches the database at once; the undo of a removal still
    // works after the page has closed.
    void changesAreStoredAndUndoOutlivesThePage()
    {
        NotebookUiFixture fixture;
        const Highlight thought = makeHighlight(QStringLiteral("h1"), HighlightOrigin::chapter, kMorning,
                                                {makeNote(QStringLiteral("n1"), QStringLiteral("唯一的想法"), kMorning)});
        const Highlight plain = makeHighlight(QStringLiteral("h2"), HighlightOrigin::manual, kMorning.addSecs(60));
        const Book book = fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {thought, plain});
        auto page = pageFor(fixture, book);

        // The spaces and the line break around the answer must be gone from the stored note.
        fixture.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("  新的想法\n")));
        QCoro::waitFor(page->runAddNote(QStringLiteral("h2")));
        // h2, the newer highlight, comes first in the stored list although h1 was added before it;
        // the first() and last() calls below rely on this.
        Highlight stored = fixture.stored(QStringLiteral("b1")).highlights.first();
        QCOMPARE(noteContents(stored), QStringList{"新的想法"});
        // One note gives one activity for today. The count also shows that the highlights seeded
        // by addBook leave no entry.
        QCOMPARE(QCoro::waitFor(fixture.activities.getTodayActivities()).size(), size_t(1));

        fixture.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("改过的想法")));
        // The note's id was made by the page, so it is read from the stored copy. That copy is not
        // reloaded after the edit, so the deletion that follows also proves that editing keeps the
        // id.
        QCoro::waitFor(page->runEditNote(QStringLiteral("h2"), stored.notes.first().id));
        QCOMPARE(noteContents(fixture.stored(QStringLiteral("b1")).highlights.first()), QStringList{"改过的想法"});

        // The only note of an ordinary highlight goes; the highlight stays, marked as edited.
        QCoro::waitFor(page->runDeleteNote(QStringLiteral("h2"), stored.notes.first().id));
        const QVariantMap card = page->cards().first().toMap();
        QVERIFY(card.value(QStringLiteral("notes")).toList().isEmpty());
        QVERIFY(card.value(QStringLiteral("date")).toString().endsWith(QStringLiteral(" (已编辑)")));

        // The last note of a chapter thought takes the thought with it.
        QCoro::waitFor(page->runDeleteNote(QStringLiteral("h1"), QStringLiteral("n1")));
        QCOMPARE(cardIds(*page), QStringList{"h2"});
        QCOMPARE(fixture.stored(QStringLiteral("b1")).highlights.size(), 1);
        // The snack bar is copied, so its action can still be called once the page is gone.
        const morvik::SnackBar undo = fixture.ui.snackBars.last();
        QCOMPARE(undo.text, QStringLiteral("已删除本章想法"));
        QCOMPARE(undo.actionLabel, QStringLiteral("撤销"));
        QCOMPARE(undo.duration, std::chrono::milliseconds(5000));

        // Destroying the page before calling the action proves that the undo doesn't depend on the
        // view model. The action returns without a task to wait on, hence the polling with
        // QTRY_COMPARE.
        page.reset();
        undo.onAction();
        QTRY_COMPARE(fixture.stored(QStringLiteral("b1")).highlights.size(), 2);
        // h1 is the older highlight, so it comes back behind h2, with its note.
        const Highlight back = fixture.stored(QStringLiteral("b1")).highlights.last();
        QCOMPARE(back.id, QStringLiteral("h1"));
        QCOMPARE(noteContents(back), QStringList{"唯一的想法"});
    }

    // A change the store refuses must vanish from the cards again, leave the database as it was
    // and show the reason in a snack bar.
    void failedWritesRevertAndSaySo()
    {
        NotebookUiFixture fixture;
        const Highlight plain = makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, kMorning);
        const Book book = fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {plain});
        // Wraps the fixture's store by reference and is declared before the page, so it outlives
        // the page that points to it. The book was seeded through the repository, which failWrites
        // doesn't touch.
        FailingNotebookStore failing(fixture.store);
        failing.failWrites = true;
        auto page = pageFor(fixture, book);
        page->setStore(&failing);

        fixture.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("想法")));
        QCoro::waitFor(page->runAddNote(QStringLiteral("h1")));
        QVERIFY(page->cards().first().toMap().value(QStringLiteral("notes")).toList().isEmpty());
        // The text after the prefix is the message of the exception thrown by
        // FailingNotebookStore.
        QCOMPARE(fixture.messages().last(), QStringLiteral("保存失败：磁盘已满"));

        // The count is taken first so that the failed deletion can be shown to add exactly one
        // message. That message has no action label, since there is nothing to undo.
        const qsizetype messages = fixture.ui.snackBars.size();
        QCoro::waitFor(page->runDeleteHighlight(QStringLiteral("h1")));
        QCOMPARE(cardIds(*page), QStringList{"h1"});
        QCOMPARE(fixture.ui.snackBars.size(), messages + 1);
        QVERIFY(fixture.ui.snackBars.last().actionLabel.isEmpty());
        QVERIFY(fixture.stored(QStringLiteral("b1")).highlights.first().notes.isEmpty());
    }

    // The reader opens at the passage only once the file is on this machine.
    void openingGoesThroughTheFileGate()
    {
        NotebookUiFixture fixture;
        const Highlight plain = makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, kMorning);
        // With false, addBook records a path but writes no file there, which is the state of a
        // book whose file has not arrived.
        auto missing = pageFor(fixture, fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {plain}, false));
        QCoro::waitFor(missing->runOpen(QStringLiteral("h1")));
        QVERIFY(fixture.opened.isEmpty());
        QCOMPARE(fixture.messages().last(), QStringLiteral("书籍文件还没同步到本机，请检查网络后重试"));

        const Highlight other = makeHighlight(QStringLiteral("h2"), HighlightOrigin::manual, kMorning);
        auto present = pageFor(fixture, fixture.addBook(QStringLiteral("b2"), QStringLiteral("书"), {other}));
        QCoro::waitFor(present->runOpen(QStringLiteral("h2")));
        QCOMPARE(fixture.opened.size(), 1);
        QCOMPARE(fixture.opened.first().book.id, QStringLiteral("b2"));
        // The reader must start at the highlight's own range, here epubcfi(/6/4!/4/h2).
        QCOMPARE(fixture.opened.first().initialLocator, std::optional<QString>(other.cfiRange));
    }
};

WRENLY_TEST(BookNotebookViewModelTest)
#include "book_notebook_view_model_test.moc"
