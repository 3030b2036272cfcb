/*
 * Drives the PDF reader's view model on fakes and checks what the user would see and what gets
 * stored. A test builds a PdfRig, or a TextRig with text on page 7, prepares its store, document
 * or settings, opens the book, calls the view model and reads back its state together with the
 * rig's log, store and messages. The preparation comes before open because opening reads it.
 * Delays such as the one before a save pass on a fake clock through advance, and tasks are run to
 * their end with QCoro::waitFor.
 */
#include "test_registry.h"

#include "pdf_rig.h"
#include "features/reader/pdf_locator.h"
#include "features/reader/pdf_screen/pdf_page_layout.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"

#include <QSignalSpy>

using namespace wren;
using namespace wren::testing;
using namespace std::chrono_literals;

namespace {

// An empty `page` makes an entry without a destination. The number is passed on unchecked, so a
// test can hand over 0.
PdfOutlineItem node(const QString &title, std::optional<int> page, std::vector<PdfOutlineItem> children = {})
{
    PdfOutlineItem item;
    item.title = title;
    item.pageNumber = page;
    item.children = std::move(children);
    return item;
}

} // namespace

// Where the reader opens, the document hand-over, the outline and the back chain.
class PdfReaderOpenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A null `initial` means no position was asked for, and startPage turns it into std::nullopt.
    // A text in a foreign format is a separate case: it has to fall back to the stored page.
    void startPage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("expected");
        QTest::newRow("initial wins") << "pdf:p=3" << "pdf:p=12" << 40 << 12;
        QTest::newRow("epub initial falls back to stored") << "pdf:p=3" << "epubcfi(/6/4!/4/2)" << 40 << 3;
        QTest::newRow("stored") << "pdf:p=7" << QString() << 40 << 7;
        QTest::newRow("foreign stored opens page 1") << "epubcfi(/6/2)" << QString() << 40 << 1;
        // Page 90 is clamped to 40. With a page count of 0 there is no last page to clamp to, so
        // the next row expects 1.
        QTest::newRow("beyond the end opens the last page") << "pdf:p=90" << QString() << 40 << 40;
        QTest::newRow("no pages keeps page 1") << "pdf:p=5" << QString() << 0 << 1;
    }

    void startPage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, initial);
        QFETCH(int, pages);
        QFETCH(int, expected);
        PdfRig rig(stored);
        rig.open(initial.isNull() ? std::nullopt : std::optional<QString>(initial), pages);
        QCOMPARE(rig.vm.currentPage(), expected);
        QCOMPARE(rig.vm.pageCount(), pages);
        QCOMPARE(rig.store->activeBookId, std::optional<QString>(QStringLiteral("b1")));
        // Opening turns no page and saves nothing.
        QVERIFY(!rig.vm.progressSavePending());
        // With no pages, neither the jump nor the second that passes may write a position, which
        // would replace the stored page 5.
        rig.vm.goToPage(2);
        rig.advance(1s);
        if (pages == 0) {
            QVERIFY(rig.store->progressSaves.isEmpty());
        }
    }

    // A missing file ends in loadError before a session is made, hence the empty log. A file that
    // exists but fails to open ends in openError instead.
    void missingFileShowsErrorAndRecordsNoSession()
    {
        PdfRig rig;
        rig.fileExists = false;
        rig.open(std::nullopt, 10);
        QCOMPARE(rig.vm.loadError(), QStringLiteral("PDF 文件不存在或尚未下载"));
        QVERIFY(!rig.vm.hasSession());
        QVERIFY(rig.log.isEmpty());
    }

    void outlineMapsToContentsAndChapter()
    {
        const std::vector<PdfOutlineItem> outline{
            node(QStringLiteral(" 前言 "), 1),
            node(QStringLiteral("   "), 0),
            node(QStringLiteral("第一章"), 5, {node(QStringLiteral("1.1 信息就是位"), 5), node(QStringLiteral("无目标"), {})}),
            node(QStringLiteral("第二章"), 20),
        };
        const QList<TocItem> toc = PdfReaderViewModel::mapOutline(outline);
        QCOMPARE(toc.size(), 4);
        // Titles are trimmed, and a blank one gets a placeholder label. Page 0 becomes pdf:p=1,
        // while an entry without a page keeps its place in the list with an empty href.
        QCOMPARE(toc[0].label, QStringLiteral("前言"));
        QCOMPARE(toc[1].label, QStringLiteral("未命名章节"));
        QCOMPARE(toc[1].href, QStringLiteral("pdf:p=1"));
        QCOMPARE(toc[2].subitems[1].href, QString());

        PdfRig rig(QStringLiteral("pdf:p=7"));
        rig.open(std::nullopt, 30);
        // There is no title until the outline arrives. Then it comes from the last entry starting
        // at or before the current page: page 5 for page 7, and page 20 for page 25.
        QCOMPARE(rig.vm.currentChapterTitle(), QString());
        rig.vm.outlineLoaded(outline);
        // Two entries at page 5: the later one in walking order wins.
        QCOMPARE(rig.vm.currentChapterTitle(), QStringLiteral("1.1 信息就是位"));
        rig.vm.goToPage(25);
        QCOMPARE(rig.vm.currentChapterTitle(), QStringLiteral("第二章"));
    }

    void contentsMarkTheEntryOfTheCurrentPage()
    {
        // Labels that are bare page numbers must not match a chapter line by text.
        const std::vector<PdfOutlineItem> outline{node(QStringLiteral("1"), 1), node(QStringLiteral("11"), 11),
                                                  node(QStringLiteral("附录"), 30)};
        PdfRig rig(QStringLiteral("pdf:p=12"));
        rig.open(std::nullopt, 40);
        rig.vm.outlineLoaded(outline);
        // Page 12 lies between the entries at 11 and 30. Collecting the flagged labels in a list
        // also catches a second row flagged by mistake.
        QStringList current;
        for (const QVariant &row : rig.vm.tocForView()) {
            if (row.toMap().value(QStringLiteral("current")).toBool()) {
                current.append(row.toMap().value(QStringLiteral("label")).toString());
            }
        }
        QCOMPARE(current, QStringList{QStringLiteral("11")});
    }

    // During the drag sliderPage alone follows, already clamped from 40 to 12. The release makes
    // one jump, logged as a position and activity, so scrubbing adds no turned pages.
    void sliderMovesOnlyOnRelease()
    {
        PdfRig rig(QStringLiteral("pdf:p=2"));
        rig.open(std::nullopt, 12);
        rig.log.clear();
        rig.vm.dragSlider(7);
        rig.vm.dragSlider(40);
        QCOMPARE(rig.vm.sliderPage(), 12);
        QCOMPARE(rig.vm.currentPage(), 2);
        QVERIFY(rig.log.isEmpty());
        rig.vm.releaseSlider();
        QCOMPARE(rig.vm.currentPage(), 12);
        QCOMPARE(rig.vm.sliderPage(), 12);
        QCOMPARE(rig.log, QStringList({"position pdf:p=12", "activity"}));
    }

    // A report of 0 changes nothing, while a positive count raises the number at the end of the
    // document key. Five reports give three new keys, #1 to #3; the limit keeps a document that
    // reports late fonts after each load from reloading forever.
    void lateFontsReloadAtMostThreeTimes()
    {
        PdfRig rig(QStringLiteral("pdf:p=4"));
        rig.open(std::nullopt, 10);
        // Created after opening, so that key changes made by opening are not counted.
        QSignalSpy reloads(&rig.vm, &PdfReaderViewModel::documentKeyChanged);
        rig.vm.fontsLoadedLate(0);
        QCOMPARE(reloads.size(), 0);
        QStringList keys;
        for (int i = 0; i < 5; ++i) {
            rig.vm.fontsLoadedLate(2);
            keys.append(rig.vm.documentKey());
            // Plays the view's part, which reports the document as loaded after each reload.
            rig.vm.documentLoaded(10);
        }
        QCOMPARE(reloads.size(), 3);
        QCOMPARE(keys.mid(0, 3), QStringList({"/books/csapp.pdf#1", "/books/csapp.pdf#2", "/books/csapp.pdf#3"}));
        QCOMPARE(rig.vm.currentPage(), 4);
    }

    // Each layer opened here uses up one back step: the note panel, the selection, the controls.
    // With none of them left, back leaves the reader.
    void backChainDoesOneStep()
    {
        PdfRig rig;
        // Set before open, which would otherwise create a document without this text. The
        // highlight goes into the store's book, where loadHighlights finds it. Index 0 is page 1.
        rig.document = std::make_shared<FakePdfDocument>(QStringLiteral("/books/csapp.pdf"), 10);
        layOut(*rig.document, 0, {QStringLiteral("缓存是小而快的存储。")});
        Highlight highlight;
        highlight.id = QStringLiteral("hl-1");
        highlight.cfiRange = QStringLiteral("pdf:p=1&r=0.1,0.1,0.5,0.2");
        rig.store->book.highlights = {highlight};
        rig.open(std::nullopt, 10);
        auto leftReader = [&rig] { return !rig.log.isEmpty() && rig.log.last().startsWith(QStringLiteral("screen closed")); };

        rig.vm.openNotePanel(QStringLiteral("hl-1"));
        rig.vm.backAction();
        QVERIFY(rig.vm.notePanelClosing());
        // Closing takes time, so the panel is checked to be gone after 220 ms on the fake clock.
        rig.advance(220ms);
        QVERIFY(!rig.vm.notePanelOpen());

        QCoro::waitFor(rig.vm.longPressTask(1, charPoint(0, 2)));
        QVERIFY(rig.vm.hasSelection());
        rig.vm.backAction();
        QVERIFY(!rig.vm.hasSelection());

        rig.vm.setControlsVisible(true);
        rig.vm.backAction();
        QVERIFY(!rig.vm.controlsVisible());
        QVERIFY(!leftReader());

        rig.vm.backAction();
        QVERIFY(leftReader());
    }
};

// Page changes, the reading session and the saved position.
class PdfReaderProgressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows start on page 3 of 12. A counted move logs its distance in either direction, so 3
    // to 8 gives 5 and 3 to 1 gives 2. Six pages or more count as one turn, so a long leap does
    // not inflate the pages read: 3 to 9 gives 1, and so does 99, clamped to 12 and nine pages
    // away.
    void turnCounting_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("countTurn");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("next page") << 4 << true << QStringList{"turn pdf:p=4 1"};
        QTest::newRow("five pages") << 8 << true << QStringList{"turn pdf:p=8 5"};
        QTest::newRow("six pages count once") << 9 << true << QStringList{"turn pdf:p=9 1"};
        QTest::newRow("back") << 1 << true << QStringList{"turn pdf:p=1 2"};
        // Without countTurn the session learns the new position and that the reader is active, but
        // no turned pages.
        QTest::newRow("jump moves the position") << 9 << false << QStringList{"position pdf:p=9", "activity"};
        QTest::newRow("same page") << 3 << true << QStringList{};
        QTest::newRow("beyond the end clamps") << 99 << true << QStringList{"turn pdf:p=12 1"};
    }

    void turnCounting()
    {
        QFETCH(int, to);
        QFETCH(bool, countTurn);
        QFETCH(QStringList, expected);
        PdfRig rig(QStringLiteral("pdf:p=3"));
        rig.open(std::nullopt, 12);
        QCOMPARE(rig.log, QStringList({"session pdf:p=3", "start"}));
        rig.log.clear();
        rig.vm.changePage(to, countTurn);
        QCOMPARE(rig.log, expected);
    }

    // The save comes 600 ms after the last page change, as each change restarts the wait. Pages 3,
    // 4 and 5 are reached at 0, 300 and 600 ms, so nothing is saved at 1199 ms and page 5 is saved
    // at 1200 ms. Without the restart, the wait begun on page 3 would end at 600 ms.
    void quickTurnsSaveOnceWithTheLastPage()
    {
        PdfRig rig(QStringLiteral("pdf:p=2"));
        rig.open(std::nullopt, 12);
        rig.vm.nextPage();
        rig.advance(300ms);
        rig.vm.nextPage();
        rig.advance(300ms);
        rig.vm.pageShown(4); // the view confirming the page it already shows
        rig.vm.nextPage();
        rig.advance(599ms);
        QVERIFY(rig.store->progressSaves.isEmpty());
        rig.advance(1ms);
        QCOMPARE(rig.store->progressSaves, (QList<std::pair<QString, double>>{{"pdf:p=5", 5.0 / 12}}));
    }

    // The current page counts as read, so 7 of 7 gives 1.0. A page count of 0 must give 0.0 and
    // not divide by zero.
    void percentage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<double>("expected");
        QTest::newRow("3 of 12") << 3 << 12 << 0.25;
        QTest::newRow("last") << 7 << 7 << 1.0;
        QTest::newRow("not loaded") << 3 << 0 << 0.0;
    }

    void percentage()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(double, expected);
        PdfRig rig(QStringLiteral("pdf:p=%1").arg(page));
        rig.open(std::nullopt, pages);
        QCOMPARE(rig.vm.percentage(), expected);
    }

    // The waiting save is written, the session closed and the active book cleared before the
    // screen closes. closeScreen logs the saved position and the active book as they are when it
    // is called, so that one line proves the order.
    void leavingSavesThenClosesThenLeaves()
    {
        PdfRig rig(QStringLiteral("pdf:p=2"));
        rig.open(std::nullopt, 12);
        rig.vm.goToPage(6);
        QVERIFY(rig.vm.progressSavePending());
        rig.log.clear();
        rig.vm.exitReader();
        QCOMPARE(rig.log, QStringList({"close", "screen closed, saved pdf:p=6, active none"}));
        QVERIFY(!rig.vm.progressSavePending());
        // Leaving twice, or tearing down afterwards, does nothing more.
        rig.vm.exitReader();
        rig.vm.dispose();
        QCOMPARE(rig.log.size(), 2);
        QCOMPARE(rig.store->progressSaves.size(), 1);
    }

    // dispose writes the waiting position at once, 9 of 12 being 0.75, and closes the session
    // without calling closeScreen. The extra second shows that the old wait does not save again.
    void tearDownKeepsAPendingSave()
    {
        PdfRig rig(QStringLiteral("pdf:p=2"));
        rig.open(std::nullopt, 12);
        rig.vm.goToPage(9);
        rig.log.clear();
        rig.vm.dispose();
        QCOMPARE(rig.store->progressSaves, (QList<std::pair<QString, double>>{{"pdf:p=9", 0.75}}));
        QCOMPARE(rig.log, QStringList({"close"}));
        rig.advance(1s);
        QCOMPARE(rig.store->progressSaves.size(), 1);
    }

    void aNewQueryDropsTheResultsOfTheOlderOne()
    {
        PdfRig rig;
        rig.document = std::make_shared<FakePdfDocument>(QStringLiteral("/books/csapp.pdf"), 40);
        // The two words alternate, 20 pages each, so a hit left over from the first query would
        // show in both the count and the excerpts.
        for (int i = 0; i < 40; ++i) {
            rig.document->texts.push_back(i % 2 ? QStringLiteral("缓存命中") : QStringLiteral("虚拟内存"));
        }
        rig.open(std::nullopt, 40);
        ReaderSearchModel *search = rig.vm.searchModel();
        search->search(QStringLiteral("缓存"));
        search->search(QStringLiteral("虚拟内存"));
        // The search runs on the real event loop, so this wait takes real time and leaves the
        // rig's clock alone.
        QTRY_VERIFY(!search->searching());
        QCOMPARE(search->results().size(), 20);
        for (const SearchMatchResult &hit : search->results()) {
            QVERIFY2(hit.excerpt.contains(QStringLiteral("虚拟内存")), qPrintable(hit.excerpt));
        }
        // Closing the sheet stops a search still running: its hits never arrive.
        search->search(QStringLiteral("缓存"));
        const qsizetype before = search->results().size();
        rig.vm.stopSearch();
        QTest::qWait(50);
        QCOMPARE(search->results().size(), before);
        // Shows that the search was cut short. With all 20 hits already in, an unchanged size
        // would prove nothing.
        QVERIFY(before < 20);
    }

    // Losing focus makes a checkpoint but saves no progress. Hiding and showing the application
    // pauses and resumes the session, and by then the position is saved although no page changed.
    void windowAndApplicationEvents()
    {
        PdfRig rig(QStringLiteral("pdf:p=2"));
        rig.open(std::nullopt, 12);
        rig.log.clear();
        rig.vm.windowBlurred();
        QVERIFY(rig.store->progressSaves.isEmpty());
        rig.vm.applicationHidden();
        rig.vm.applicationShown();
        QCOMPARE(rig.log, QStringList({"checkpoint", "pause", "resume"}));
        QCOMPARE(rig.store->progressSaves, (QList<std::pair<QString, double>>{{"pdf:p=2", 2.0 / 12}}));
    }
};


// A rig on a document whose page 7 holds two lines of Chinese text.
struct TextRig : PdfRig
{
    // The base constructor runs first and creates the store used here. Index 6 is page 7, and with
    // 28 pages its share is exactly 0.25. Each line has 15 characters, so the second begins at
    // character 15 of the page text.
    explicit TextRig(std::pair<HighlightType, HighlightColor> lastStyle = {HighlightType::straight, HighlightColor::red})
        : PdfRig(QStringLiteral("pdf:p=7"))
    {
        store->lastStyle = lastStyle;
        document = std::make_shared<FakePdfDocument>(QStringLiteral("/books/csapp.pdf"), 28);
        layOut(*document, 6, {QStringLiteral("缓存是小而快的存储。它保存常用"), QStringLiteral("的数据块，程序局部性让它有效。")});
        open(std::nullopt, 28);
    }

    // Rows and columns count from 0 and both ends are included: columns 10 to 14 select five
    // characters.
    void select(int fromRow, int fromColumn, int toRow, int toColumn)
    {
        const QPointF a = charPoint(fromRow, fromColumn);
        const QPointF b = charPoint(toRow, toColumn);
        QCoro::waitFor(vm.dragSelectTask(7, a, b));
    }
};

// Text selection on a page: long press, drag, handles and the scanned-page message.
class PdfReaderSelectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longPressSelectsTheSentencePiece()
    {
        TextRig rig;
        QCoro::waitFor(rig.vm.longPressTask(7, charPoint(0, 3)));
        QVERIFY(rig.vm.hasSelection());
        const QString page = rig.document->texts[6];
        // The range includes its end, hence the + 1. Column 3 of the first line is also character
        // 3 of the page text.
        const auto [start, end] = PdfTextGeometry::expandInitialSelection(page, 3);
        QCOMPARE(rig.vm.selection()->text, page.mid(start, end - start + 1).simplified());
        QCOMPARE(rig.vm.selection()->pageNumber, 7);
        // The text is read once for the page, not on every press.
        QCoro::waitFor(rig.vm.longPressTask(7, charPoint(1, 2)));
        QCOMPARE(rig.document->textLoads, std::vector<int>{6});
    }

    // Row 0 from column 10 gives 它保存常用 and row 1 up to column 3 gives 的数据块. The text joins without
    // a break, and the nine character boxes merge into one per line.
    void dragAcrossLinesGivesOneBoxPerLine()
    {
        TextRig rig;
        rig.select(0, 10, 1, 3);
        QCOMPARE(rig.vm.selection()->text, QStringLiteral("它保存常用的数据块"));
        QCOMPARE(rig.vm.selection()->rects.size(), std::size_t(2));
        // Dragging backwards selects the same characters.
        rig.select(1, 3, 0, 10);
        QCOMPARE(rig.vm.selection()->text, QStringLiteral("它保存常用的数据块"));
    }

    // Characters 10 to 14 are selected, and moving the end to 12 leaves three. The start handle
    // then lands on row 1, column 1, which is character 16, so the old end at 12 becomes the start
    // and the selection runs from 12 to 16.
    void handlesMoveOneEndAndSwapWhenCrossed()
    {
        TextRig rig;
        rig.select(0, 10, 0, 14);
        QCOMPARE(rig.vm.selection()->text, QStringLiteral("它保存常用"));
        const QPointF end = charPoint(0, 12);
        rig.vm.moveHandle(false, end.x(), end.y());
        QCOMPARE(rig.vm.selection()->text, QStringLiteral("它保存"));
        // The start handle dragged past the end makes the end the new start.
        const QPointF past = charPoint(1, 1);
        rig.vm.moveHandle(true, past.x(), past.y());
        QCOMPARE(rig.vm.selection()->text, QStringLiteral("存常用的数"));
    }

    // The first point lies far below the text of page 7, so nothing is selected and no message is
    // due. Page 3 was given no text, so the press there has to explain itself.
    void pressesThatFindNothing()
    {
        TextRig rig;
        QCoro::waitFor(rig.vm.longPressTask(7, QPointF(0.9, 0.9)));
        QVERIFY(!rig.vm.hasSelection());
        QVERIFY(rig.ui.snackBars.isEmpty());
        // A page without a text layer says why nothing can be selected.
        QCoro::waitFor(rig.vm.longPressTask(3, QPointF(0.5, 0.5)));
        QCOMPARE(rig.ui.snackBars.size(), 1);
        QCOMPARE(rig.ui.snackBars.first().text,
                 QStringLiteral("当前页为扫描图片，暂不支持选字划线，可点右上角记录「本页想法」"));
    }

    void pageChangesAndModeSwitchesClearTheSelection()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        rig.vm.nextPage();
        QVERIFY(!rig.vm.hasSelection());
        // select works on page 7, so the reader has to return there first.
        rig.vm.goToPage(7);
        rig.select(0, 0, 0, 4);
        rig.vm.switchScrollMode(true);
        QVERIFY(!rig.vm.hasSelection());
        QVERIFY(rig.scrollSetting);
    }
};

// Highlights, notes, page thoughts and bookmarks, and what happens when the store refuses.
class PdfReaderAnnotationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style comes from the last one used, set here to differ from TextRig's default. With no
    // outline the chapter title is the page name, and 7 of 28 gives 0.25.
    void highlightingASelection()
    {
        TextRig styled({HighlightType::wavy, HighlightColor::blue});
        styled.select(0, 10, 1, 3);
        // Copied first, because making the highlight clears the selection.
        const std::vector<PdfRect> lines = styled.vm.selection()->rects;
        styled.clock.advance(5s);
        const std::optional<Highlight> made = QCoro::waitFor(styled.vm.createHighlightFromSelection());
        QVERIFY(made);
        QVERIFY(!styled.vm.hasSelection());
        // The fake clock stands still between advances, so nowMs still gives the time of creation.
        QCOMPARE(made->id, QStringLiteral("hl-") + QString::number(styled.clock.nowMs()));
        QCOMPARE(made->chapterTitle, QStringLiteral("第 7 页"));
        QCOMPARE(made->percentage, 0.25);
        QCOMPARE(made->cfiRange, PdfLocator::encodeHighlight(7, lines));
        QCOMPARE(made->type, HighlightType::wavy);
        QCOMPARE(made->color, HighlightColor::blue);
        QCOMPARE(styled.store->book.highlights.size(), 1);
        QCOMPARE(styled.vm.highlightsForPage(7).size(), 1);
    }

    // A second highlight on the same lines replaces the first in both the list and the store. The
    // clock moves on in between because ids are built from the time.
    void theSameLinesHoldOneHighlight()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        QCoro::waitFor(rig.vm.createHighlightFromSelection());
        rig.clock.advance(1s);
        rig.select(0, 0, 0, 4);
        const std::optional<Highlight> second = QCoro::waitFor(rig.vm.createHighlightFromSelection());
        QCOMPARE(rig.vm.highlightList().size(), 1);
        QCOMPARE(rig.vm.highlightList().first().id, second->id);
        QCOMPARE(rig.store->book.highlights.size(), 1);
    }

    // The refused highlight must not linger in the list, which has to match the store again, and a
    // single message reports the failure.
    void aRefusedWriteIsShownAndTheListReadAgain()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        rig.store->failWrites = true;
        QCoro::waitFor(rig.vm.createHighlightFromSelection());
        QVERIFY(rig.vm.highlightList().isEmpty());
        QCOMPARE(rig.ui.snackBars.size(), 1);
        QVERIFY(rig.ui.snackBars.first().text.startsWith(QStringLiteral("保存划线失败")));
    }

    void writingAThoughtOnASelection()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        // std::nullopt plays a sheet closed without an answer. The later answer has spaces around
        // it, and the note is kept without them.
        rig.ui.answer(QStringLiteral("NoteInputSheet"), std::nullopt);
        QCoro::waitFor(rig.vm.writeNoteOnSelectionTask());
        QVERIFY(rig.vm.hasSelection()); // cancelled: nothing made, the selection stays
        QVERIFY(rig.vm.highlightList().isEmpty());
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("  局部性  ")));
        QCoro::waitFor(rig.vm.writeNoteOnSelectionTask());
        QCOMPARE(rig.vm.highlightList().size(), 1);
        QCOMPARE(rig.vm.highlightList().first().noteContents(), QStringList{QStringLiteral("局部性")});
    }

    // A page thought belongs to the page and to no text, so its range is the bare pdf:p=7 without
    // rectangles. The highlight and its note share one timestamp.
    void pageThoughts()
    {
        TextRig rig;
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("本页讲缓存")));
        QCoro::waitFor(rig.vm.pageThoughtTask());
        QCOMPARE(rig.vm.highlightList().size(), 1);
        const Highlight thought = rig.vm.highlightList().first();
        const QString millis = QString::number(rig.clock.nowMs());
        QCOMPARE(thought.id, QStringLiteral("hl-page-") + millis);
        QCOMPARE(thought.notes.first().id, QStringLiteral("note-") + millis);
        QCOMPARE(thought.cfiRange, QStringLiteral("pdf:p=7"));
        QCOMPARE(thought.origin, HighlightOrigin::chapter);
        QCOMPARE(rig.vm.currentThoughtCount(), 1);
        // Never drawn on the page.
        QVERIFY(rig.vm.highlightsForPage(7).isEmpty());
        // The button now opens the thought; deleting its only note removes it.
        QCoro::waitFor(rig.vm.pageThoughtTask());
        QCOMPARE(rig.vm.openHighlightId(), std::optional<QString>(thought.id));
        rig.vm.deleteNoteFromPanel(thought.id, thought.notes.first().id);
        QVERIFY(rig.vm.highlightList().isEmpty());
        QVERIFY(!rig.vm.notePanelOpen());
    }

    // Unlike a page thought, a highlight made from a selection still marks text when its last note
    // goes, so it stays with an empty note list.
    void deletingTheLastNoteKeepsAHighlight()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        rig.ui.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("记一笔")));
        QCoro::waitFor(rig.vm.writeNoteOnSelectionTask());
        const Highlight highlight = rig.vm.highlightList().first();
        rig.vm.deleteNoteFromPanel(highlight.id, highlight.notes.first().id);
        QCOMPARE(rig.vm.highlightList().size(), 1);
        QVERIFY(rig.vm.highlightList().first().notes.isEmpty());
    }

    // Restyling a highlight also updates the store's last style. The next one goes on the other
    // line so that it does not replace the first, and it must be blue where the default is red.
    void styleChangesCarryToTheNextHighlight()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        const std::optional<Highlight> first = QCoro::waitFor(rig.vm.createHighlightFromSelection());
        QCoro::waitFor(rig.vm.changeStyleTask(first->id, HighlightType::wavy, HighlightColor::blue));
        QCOMPARE(rig.store->lastStyle, std::make_pair(HighlightType::wavy, HighlightColor::blue));
        QCOMPARE(rig.vm.highlightList().first().type, HighlightType::wavy);
        rig.clock.advance(1s);
        rig.select(1, 0, 1, 4);
        const std::optional<Highlight> next = QCoro::waitFor(rig.vm.createHighlightFromSelection());
        QCOMPARE(next->color, HighlightColor::blue);
    }

    // The same task adds a bookmark when the page has none and removes it otherwise.
    void bookmarkToggles()
    {
        TextRig rig;
        QCoro::waitFor(rig.vm.toggleBookmarkTask());
        QVERIFY(rig.vm.isCurrentBookmarked());
        QCOMPARE(rig.vm.bookmarkList().first().chapterTitle, QStringLiteral("第 7 页"));
        QVERIFY(rig.vm.bookmarkList().first().id.startsWith(QStringLiteral("bm-")));
        QCoro::waitFor(rig.vm.toggleBookmarkTask());
        QVERIFY(!rig.vm.isCurrentBookmarked());
        QVERIFY(rig.store->book.bookmarks.isEmpty());
    }

    // Columns 0 to 4 are the five characters 缓存是小而. They reach `clipboard` through the copyText
    // dependency, and copying ends the selection.
    void copyingTellsWhetherTheTextLooksBroken()
    {
        TextRig rig;
        rig.select(0, 0, 0, 4);
        rig.vm.copySelection();
        QCOMPARE(rig.clipboard, QStringLiteral("缓存是小而"));
        QVERIFY(!rig.vm.hasSelection());
        QCOMPARE(rig.ui.snackBars.last().text, QStringLiteral("已复制选中文字"));
    }
};

// Taps, the chrome and its panels, the skin, the reading mode and the margin crop.
class PdfReaderChromeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // At 0.25 the middle region has already begun. On the first and last page, where there is
    // nothing to turn to, a side tap shows the chrome instead.
    void taps_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("expectedPage");
        QTest::addColumn<bool>("expectedChrome");
        QTest::newRow("24 % turns back") << 5 << 0.24 << 4 << false;
        QTest::newRow("25 % shows the chrome") << 5 << 0.25 << 5 << true;
        QTest::newRow("76 % turns forward") << 5 << 0.76 << 6 << false;
        QTest::newRow("left on the first page") << 1 << 0.1 << 1 << true;
        QTest::newRow("right on the last page") << 10 << 0.9 << 10 << true;
    }

    void taps()
    {
        QFETCH(int, page);
        QFETCH(double, x);
        QFETCH(int, expectedPage);
        QFETCH(bool, expectedChrome);
        PdfRig rig(QStringLiteral("pdf:p=%1").arg(page));
        rig.open(std::nullopt, 10);
        // A width of 1.0 lets tapRegion take x as a share of the page.
        rig.vm.tapPage(page, x, 0.5, int(PdfPageLayout::tapRegion(x, 1.0)));
        QCOMPARE(rig.vm.currentPage(), expectedPage);
        QCOMPARE(rig.vm.controlsVisible(), expectedChrome);
    }

    // Visible chrome or a selection uses up the tap, so a tap on the right leaves the reader on
    // page 7 both times. With neither present, the tap at column 2 falls inside the highlighted
    // columns 0 to 4 and opens that highlight.
    void aTapFirstHidesTheChromeOrClearsTheSelectionOrOpensAHighlight()
    {
        TextRig rig;
        rig.vm.setControlsVisible(true);
        rig.vm.tapRegion(int(PdfTapRegion::right));
        QVERIFY(!rig.vm.controlsVisible());
        QCOMPARE(rig.vm.currentPage(), 7);
        rig.select(0, 0, 0, 4);
        rig.vm.tapRegion(int(PdfTapRegion::right));
        QVERIFY(!rig.vm.hasSelection());
        QCOMPARE(rig.vm.currentPage(), 7);
        rig.select(0, 0, 0, 4);
        const std::optional<Highlight> made = QCoro::waitFor(rig.vm.createHighlightFromSelection());
        const QPointF onIt = charPoint(0, 2);
        rig.vm.tapPage(7, onIt.x(), onIt.y(), int(PdfTapRegion::center));
        QCOMPARE(rig.vm.openHighlightId(), std::optional<QString>(made->id));
    }

    // Choosing another panel replaces the open one, and choosing the same one again closes it.
    // Hiding the controls closes the panel too.
    void panelsToggleAndCloseWithTheChrome()
    {
        PdfRig rig;
        rig.open(std::nullopt, 10);
        rig.vm.setControlsVisible(true);
        rig.vm.toggleBottomPanel(PdfReaderViewModel::PanelBackground);
        QCOMPARE(rig.vm.bottomPanel(), int(PdfReaderViewModel::PanelBackground));
        rig.vm.toggleBottomPanel(PdfReaderViewModel::PanelReading);
        QCOMPARE(rig.vm.bottomPanel(), int(PdfReaderViewModel::PanelReading));
        rig.vm.toggleBottomPanel(PdfReaderViewModel::PanelReading);
        QCOMPARE(rig.vm.bottomPanel(), int(PdfReaderViewModel::PanelNone));
        rig.vm.toggleBottomPanel(PdfReaderViewModel::PanelBackground);
        rig.vm.hideControls();
        QCOMPARE(rig.vm.bottomPanel(), int(PdfReaderViewModel::PanelNone));
    }

    // open() without a page count leaves the rig without a document, so the labels have no total
    // to show although page 3 is stored. documentLoaded(120) supplies it by hand.
    void labelsBeforeAndAfterLoading()
    {
        PdfRig rig(QStringLiteral("pdf:p=3"));
        rig.open();
        QCOMPARE(rig.vm.pageLabel(), QStringLiteral("– / –"));
        QCOMPARE(rig.vm.subtitle(), QString());
        rig.vm.documentLoaded(120);
        QCOMPARE(rig.vm.pageLabel(), QStringLiteral("3 / 120"));
        QCOMPARE(rig.vm.subtitle(), QStringLiteral("第 3 / 120 页"));
        QCOMPARE(rig.vm.overlayHeader(), QStringLiteral("深入理解计算机系统"));
    }

    void skinIsStoredAndFramesTheWindow()
    {
        PdfRig rig;
        rig.open(std::nullopt, 10);
        QCoro::waitFor(rig.vm.updateSkinTask(QStringLiteral("night")));
        QCOMPARE(rig.savedSkins, QStringList{QStringLiteral("night")});
        QVERIFY(rig.log.contains(QStringLiteral("frame dark")));
        QVERIFY(rig.vm.options().skin.isDark);
    }

    // The fake detector returns the same margins for any document. Switching the crop off stores
    // false for the book and restores the full page.
    void autoCropIsRememberedPerBook()
    {
        PdfRig rig;
        rig.open(std::nullopt, 10);
        QCoro::waitFor(rig.vm.toggleAutoCropTask(true));
        QCOMPARE(rig.cropPrefs.value(QStringLiteral("b1")), true);
        QCOMPARE(rig.vm.cropRect(), (PdfRect{0.1, 0.05, 0.9, 0.95}));
        QCoro::waitFor(rig.vm.toggleAutoCropTask(false));
        QCOMPARE(rig.cropPrefs.value(QStringLiteral("b1")), false);
        QCOMPARE(rig.vm.cropRect(), (PdfRect{0, 0, 1, 1}));

        // The next opening starts with the book's own choice, and crops at once.
        PdfRig again;
        again.cropPrefs.insert(QStringLiteral("b1"), true);
        again.open(std::nullopt, 10);
        QVERIFY(again.vm.autoCrop());
        QCOMPARE(again.vm.cropRect(), (PdfRect{0.1, 0.05, 0.9, 0.95}));
    }

    // pageShown moves the reader from 40 to 45 as scrolling would. The switch must keep 45, not
    // the page the book opened on, and write the setting back.
    void scrollModeIsTheGlobalSettingAndKeepsThePage()
    {
        PdfRig rig(QStringLiteral("pdf:p=40"));
        rig.scrollSetting = true;
        rig.open(std::nullopt, 100);
        QVERIFY(rig.vm.scrollMode());
        rig.vm.pageShown(45);
        rig.vm.switchScrollMode(false);
        QVERIFY(!rig.vm.scrollMode());
        QCOMPARE(rig.vm.currentPage(), 45);
        QVERIFY(!rig.scrollSetting);
    }

    // The file exists but the rig has no document, so openDocument throws, and the exception has
    // to end up as openError.
    void anUnopenableFileShowsTheError()
    {
        PdfRig rig;
        rig.open();
        QCOMPARE(rig.vm.openError(), QStringLiteral("打开 PDF 失败"));
        QCOMPARE(rig.vm.pageCount(), 0);
    }
};

// The classes above use Q_OBJECT in a .cpp file, so the generated .moc file has to be included
// after them.
WRENLY_TEST(PdfReaderOpenTest)
WRENLY_TEST(PdfReaderProgressTest)
WRENLY_TEST(PdfReaderSelectionTest)
WRENLY_TEST(PdfReaderAnnotationTest)
WRENLY_TEST(PdfReaderChromeTest)

#include "pdf_reader_view_model_test.moc"
