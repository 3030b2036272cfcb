/*
 * Checks the notebook that spans all books: its timeline of entries by day, its cards by book,
 * note editing, opening and export. A test fills the fixture's library first and then calls load,
 * because the view model reads the books at that point. The timeline is compared as plain strings
 * from rowTexts, while rowOf finds the number that the editing methods take. Writes go to the
 * sandboxed database until a test swaps in a failing store.
 */
#include "test_registry.h"

#include "notebook_ui_fixture.h"

#include "features/notebook/screens/notebook_view_model.h"

#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Same date as the fixture's clock, so entries fall under 今天; the next constant falls under 昨天.
const QDateTime kToday(QDate(2026, 3, 4), QTime(9, 30));
const QDateTime kYesterday(QDate(2026, 3, 3), QTime(21, 5));

// Flattens the timeline to one string a row: heading and count for a day, the note for a note
// entry, otherwise the passage. A day with one entry reads 今天 · 3月4日 1 条.
QStringList rowTexts(const NotebookViewModel &notebook)
{
    QStringList texts;
    for (const QVariant &value : notebook.timelineRows()) {
        const QVariantMap row = value.toMap();
        texts << (row.value(QStringLiteral("kind")) == QStringLiteral("day")
                      ? row.value(QStringLiteral("heading")).toString() + QStringLiteral(" ")
                            + row.value(QStringLiteral("count")).toString()
                      : row.value(QStringLiteral("isNote")).toBool() ? row.value(QStringLiteral("note")).toString()
                                                                     : row.value(QStringLiteral("passage")).toString());
    }
    return texts;
}

// The timeline row of the spark whose card shows `text`.
int rowOf(const NotebookViewModel &notebook, const QString &text)
{
    for (const QVariant &value : notebook.timelineRows()) {
        const QVariantMap row = value.toMap();
        if (row.value(QStringLiteral("note")) == text || row.value(QStringLiteral("passage")) == text) {
            // The number comes from the row's own entry and not from the loop position, which also
            // counts the day headings.
            return row.value(QStringLiteral("row")).toInt();
        }
    }
    // Tests also use -1 to assert that an entry is no longer shown.
    return -1;
}

// The view model holds pointers into the fixture. Declared second, it is destroyed first. Loading
// is a separate step, so that a test can store books beforehand.
struct Loaded
{
    NotebookUiFixture fixture;
    NotebookViewModel notebook;

    Loaded()
    {
        notebook.setServices(fixture.screens.get());
        notebook.setLibrary(fixture.library.get());
    }
    void load() { QCoro::waitFor(notebook.load()); }
};

} // namespace

class NotebookViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyLibraryHasNoTabs()
    {
        Loaded screen;
        screen.fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {});
        screen.load();
        // A library without highlights still ends as Ready; the screen tells it apart by
        // hasHighlights.
        QCOMPARE(screen.notebook.status(), NotebookViewModel::Ready);
        QVERIFY(!screen.notebook.hasHighlights());
    }

    // Sparks group under their day, newest first; the notes filter outlives
    // refreshes; the by-book tab counts every origin.
    void timelineAndBooks()
    {
        Loaded screen;
        Highlight thought = makeHighlight(QStringLiteral("h1"), HighlightOrigin::chapter, kYesterday,
                                          {makeNote(QStringLiteral("n1"), QStringLiteral("昨晚的想法"), kYesterday),
                                           makeNote(QStringLiteral("n2"), QStringLiteral("又一条"), kYesterday.addSecs(60))});
        const Highlight plain = makeHighlight(QStringLiteral("h2"), HighlightOrigin::query, kToday);
        screen.fixture.addBook(QStringLiteral("b1"), QStringLiteral("甲书"), {thought});
        screen.fixture.addBook(QStringLiteral("b2"), QStringLiteral("乙书"), {plain});
        screen.load();

        QVERIFY(screen.notebook.hasHighlights());
        // A highlight with notes yields one entry for each note, and one without notes yields a
        // single entry with its passage. Yesterday therefore counts 2, with the note of 21:06
        // above that of 21:05.
        QCOMPARE(rowTexts(screen.notebook),
                 (QStringList{"今天 · 3月4日 1 条", "原文 h2", "昨天 · 3月3日 2 条", "又一条", "昨晚的想法"}));
        // Two notes and one bare highlight make 3 entries, of which 2 are notes.
        QCOMPARE(screen.notebook.allChip(), QStringLiteral("全部 (3)"));
        QCOMPARE(screen.notebook.notesChip(), QStringLiteral("仅看想法 (2)"));

        // The second load stands for a refresh, which must keep the filter. The heading for today
        // goes too, as its only entry has no note.
        screen.notebook.setOnlyWithNotes(true);
        screen.load();
        QCOMPARE(rowTexts(screen.notebook), (QStringList{"昨天 · 3月3日 2 条", "又一条", "昨晚的想法"}));

        // Counts highlights, not entries: h1 and h2 make 2, even with the notes filter on.
        QCOMPARE(screen.notebook.totals().at(1).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("2 处"));
        const QVariantList cards = screen.notebook.bookCards();
        QCOMPARE(cards.size(), 2);
        // The quotation marks are empty because the only highlight of 甲书 is a chapter thought,
        // which has no passage text.
        QCOMPARE(cards.first().toMap().value(QStringLiteral("latest")).toString(), QStringLiteral("最新：“”"));

        QCoro::waitFor(screen.notebook.runOpenBookNotebook(QStringLiteral("b2")));
        QCOMPARE(screen.fixture.notebooksOpened, QList<QString>{"b2"});
    }

    void noteChangesAreStoredAndFailuresShown()
    {
        Loaded screen;
        const Highlight thought = makeHighlight(QStringLiteral("h1"), HighlightOrigin::chapter, kYesterday,
                                                {makeNote(QStringLiteral("n1"), QStringLiteral("唯一"), kYesterday)});
        const Highlight plain = makeHighlight(QStringLiteral("h2"), HighlightOrigin::manual, kToday);
        screen.fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {thought, plain});
        screen.load();

        screen.fixture.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral(" 写下 ")));
        QCoro::waitFor(screen.notebook.runAddNote(rowOf(screen.notebook, QStringLiteral("原文 h2"))));
        // The highlight's own entry gives way to the note's.
        QCOMPARE(screen.notebook.allChip(), QStringLiteral("全部 (2)"));
        // The total stays at 2 because the new note replaces the bare highlight, while the count
        // of notes rises from 1 to 2.
        QCOMPARE(screen.notebook.notesChip(), QStringLiteral("仅看想法 (2)"));
        QVERIFY(rowOf(screen.notebook, QStringLiteral("写下")) >= 0);

        // The last note of a chapter thought removes the thought.
        QCoro::waitFor(screen.notebook.runDeleteNote(rowOf(screen.notebook, QStringLiteral("唯一"))));
        QCOMPARE(screen.fixture.stored(QStringLiteral("b1")).highlights.size(), 1);
        QCOMPARE(rowOf(screen.notebook, QStringLiteral("唯一")), -1);

        // Swapped in only now, so that the changes above were really written to the database.
        FailingNotebookStore failing(screen.fixture.store);
        failing.failWrites = true;
        screen.notebook.setStore(&failing);
        screen.fixture.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("改不动")));
        QCoro::waitFor(screen.notebook.runEditNote(rowOf(screen.notebook, QStringLiteral("写下"))));
        QCOMPARE(screen.fixture.messages().last(), QStringLiteral("保存失败：磁盘已满"));
        // The old text must still be in the timeline after the failed edit.
        QVERIFY(rowOf(screen.notebook, QStringLiteral("写下")) >= 0);
    }

    void openingAndExport()
    {
        Loaded screen;
        const Highlight plain = makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, kToday);
        screen.fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"), {plain}, false);
        screen.load();
        // Row 0 is the first entry, not the day heading above it.
        QCoro::waitFor(screen.notebook.runOpenSpark(0));
        QVERIFY(screen.fixture.opened.isEmpty());
        QCOMPARE(screen.fixture.messages().last(), QStringLiteral("书籍文件还没同步到本机，请检查网络后重试"));

        // No answer means the dialog was closed without copying, so the message about the
        // clipboard must not appear, although the Markdown was produced and shown.
        screen.fixture.ui.answer(QStringLiteral("MarkdownExportDialog"), std::nullopt);
        QCoro::waitFor(screen.notebook.runExportAll());
        const morvik::UiView shown = screen.fixture.ui.shown.last();
        QCOMPARE(shown.properties.value(QStringLiteral("title")).toString(), QStringLiteral("全部书籍笔记导出 (Markdown)"));
        QVERIFY(shown.properties.value(QStringLiteral("markdown")).toString().startsWith(QStringLiteral("# 读书划线与思考笔记合集\n")));
        QVERIFY(!screen.fixture.messages().contains(QStringLiteral("已复制 Markdown 笔记到剪贴板")));
    }
};

WRENLY_TEST(NotebookViewModelTest)
#include "notebook_view_model_test.moc"
