#include "test_registry.h"

#include "../reader/screen/reader_screen_fakes.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"

#include <QSignalSpy>

using namespace wren;
using namespace wren::testing;
using namespace std::chrono_literals;

namespace {

// A reading visit that writes down what the reader told it, in order.
class RecordingVisit final : public ReadingVisit
{
public:
    explicit RecordingVisit(QStringList *log) : m_log(log) {}
    void start() override { m_log->append(QStringLiteral("start")); }
    void noteActivity() override { m_log->append(QStringLiteral("activity")); }
    void updatePosition(const QString &cfi, double) override { m_log->append(QStringLiteral("position ") + cfi); }
    void notePageTurned(const QString &cfi, double, int pages) override
    {
        m_log->append(QStringLiteral("turn %1 %2").arg(cfi).arg(pages));
    }
    void checkpoint() override { m_log->append(QStringLiteral("checkpoint")); }
    void pause() override { m_log->append(QStringLiteral("pause")); }
    void resume() override { m_log->append(QStringLiteral("resume")); }
    QCoro::Task<int> close() override
    {
        m_log->append(QStringLiteral("close"));
        co_return 0;
    }

private:
    QStringList *m_log;
};

// One PDF reader on fakes: a book whose file exists unless told otherwise.
struct PdfRig
{
    explicit PdfRig(std::optional<QString> lastCfi = std::nullopt)
    {
        Book book;
        book.id = QStringLiteral("b1");
        book.title = QStringLiteral("深入理解计算机系统");
        book.filePath = QStringLiteral("/books/csapp.pdf");
        book.format = BookFormat::pdf;
        book.lastCfi = lastCfi;
        store = std::make_shared<FakeReaderBookStore>(book);
    }

    void open(std::optional<QString> initialCfi = std::nullopt, int pages = -1)
    {
        PdfReaderDeps deps;
        deps.store = store;
        deps.clock = &clock;
        deps.fileExists = [this](const QString &) { return fileExists; };
        deps.makeSession = [this](const Book &, QString start, double) {
            log.append(QStringLiteral("session ") + start);
            return std::make_unique<RecordingVisit>(&log);
        };
        deps.searchDocument = [this](QString query) -> QCoro::Task<QList<SearchMatchResult>> {
            // The first query takes longer than the ones after it.
            const std::chrono::milliseconds delay = searches++ == 0 ? 1000ms : 100ms;
            co_await clock.sleep(delay);
            QList<SearchMatchResult> hits;
            hits.append(SearchMatchResult{QStringLiteral("pdf:p=3"), query});
            co_return hits;
        };
        deps.closeScreen = [this] {
            log.append(QStringLiteral("screen closed, saved %1, active %2")
                           .arg(store->progressSaves.isEmpty() ? QString() : store->progressSaves.last().first)
                           .arg(store->activeBookId.value_or(QStringLiteral("none"))));
        };
        vm.open(std::move(deps), store->book, initialCfi);
        if (pages >= 0) {
            vm.documentLoaded(pages);
        }
    }

    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        QCoreApplication::processEvents();
    }

    morvik::FakeClock clock;
    std::shared_ptr<FakeReaderBookStore> store;
    bool fileExists = true;
    int searches = 0;
    QStringList log;
    PdfReaderViewModel vm;
};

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
        rig.vm.goToPage(2);
        rig.advance(1s);
        if (pages == 0) {
            QVERIFY(rig.store->progressSaves.isEmpty());
        }
    }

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
        QCOMPARE(toc[0].label, QStringLiteral("前言"));
        QCOMPARE(toc[1].label, QStringLiteral("未命名章节"));
        QCOMPARE(toc[1].href, QStringLiteral("pdf:p=1"));
        QCOMPARE(toc[2].subitems[1].href, QString());

        PdfRig rig(QStringLiteral("pdf:p=7"));
        rig.open(std::nullopt, 30);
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
        QStringList current;
        for (const QVariant &row : rig.vm.tocForView()) {
            if (row.toMap().value(QStringLiteral("current")).toBool()) {
                current.append(row.toMap().value(QStringLiteral("label")).toString());
            }
        }
        QCOMPARE(current, QStringList{QStringLiteral("11")});
    }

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

    void lateFontsReloadAtMostThreeTimes()
    {
        PdfRig rig(QStringLiteral("pdf:p=4"));
        rig.open(std::nullopt, 10);
        QSignalSpy reloads(&rig.vm, &PdfReaderViewModel::documentKeyChanged);
        rig.vm.fontsLoadedLate(0);
        QCOMPARE(reloads.size(), 0);
        QStringList keys;
        for (int i = 0; i < 5; ++i) {
            rig.vm.fontsLoadedLate(2);
            keys.append(rig.vm.documentKey());
            rig.vm.documentLoaded(10);
        }
        QCOMPARE(reloads.size(), 3);
        QCOMPARE(keys.mid(0, 3), QStringList({"/books/csapp.pdf#1", "/books/csapp.pdf#2", "/books/csapp.pdf#3"}));
        QCOMPARE(rig.vm.currentPage(), 4);
    }

    void backChainDoesOneStep()
    {
        PdfRig rig;
        rig.open(std::nullopt, 10);
        rig.vm.setControlsVisible(true);
        rig.vm.setSelectionActive(true);
        rig.vm.setNotePanelOpen(true);
        rig.vm.backAction();
        QVERIFY(!rig.vm.notePanelOpen());
        QVERIFY(rig.vm.hasSelection());
        rig.vm.backAction();
        QVERIFY(!rig.vm.hasSelection());
        QVERIFY(rig.vm.controlsVisible());
        rig.vm.backAction();
        QVERIFY(!rig.vm.controlsVisible());
        QVERIFY(!rig.log.last().startsWith(QStringLiteral("screen closed")));
        rig.vm.backAction();
        QVERIFY(rig.log.last().startsWith(QStringLiteral("screen closed")));
    }
};

// Page changes, the reading session and the saved position.
class PdfReaderProgressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turnCounting_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("countTurn");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("next page") << 4 << true << QStringList{"turn pdf:p=4 1"};
        QTest::newRow("five pages") << 8 << true << QStringList{"turn pdf:p=8 5"};
        QTest::newRow("six pages count once") << 9 << true << QStringList{"turn pdf:p=9 1"};
        QTest::newRow("back") << 1 << true << QStringList{"turn pdf:p=1 2"};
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
        rig.open(std::nullopt, 12);
        ReaderSearchModel *search = rig.vm.searchModel();
        search->search(QStringLiteral("缓存"));
        search->search(QStringLiteral("虚拟内存"));
        rig.advance(100ms);
        QCOMPARE(search->results().size(), 1);
        QCOMPARE(search->results().first().excerpt, QStringLiteral("虚拟内存"));
        rig.advance(1s);
        QCOMPARE(search->results().first().excerpt, QStringLiteral("虚拟内存"));
        QVERIFY(!search->searching());
    }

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

WRENLY_TEST(PdfReaderOpenTest)
WRENLY_TEST(PdfReaderProgressTest)

#include "pdf_reader_view_model_test.moc"
