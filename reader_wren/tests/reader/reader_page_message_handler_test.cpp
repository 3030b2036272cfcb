/*
 * Feeds raw JSON bridge messages to a page message handler and checks the state, signals, sink
 * calls, log lines and cache files that come out. Before each test or data row, init() builds a
 * new clock, sink and handler for book 1700, while the temporary folder belongs to the whole
 * class, so cache files and log entries outlive a single test. Messages go in through
 * handleMessage(); results are read from getters, QSignalSpy records or the recording sink. A spy
 * or the sink has to be attached before the messages it should catch.
 */
#include "test_registry.h"

#include "features/reader/reader_page_message_handler.h"
#include "log/unified_log.h"
#include "platform/fake_clock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace wren;
using namespace std::chrono_literals;

// JSON fixtures written as plain tokens: the preprocessor quotes them.
#define J(...) QStringLiteral(#__VA_ARGS__)

namespace {

// Turns progress calls into text so a test can compare a whole sequence with one QStringList.
// Activity is only counted and leaves no entry in the list, so it cannot disturb those
// comparisons.
struct RecordingSink : ReadingProgressSink
{
    int activity = 0;
    QStringList calls;
    void noteActivity() override { ++activity; }
    void updatePosition(const QString &cfi, double percentage) override
    {
        // arg(double) prints the short form, so 0.5 is recorded as "0.5" without trailing zeros;
        // the expected strings rely on that.
        calls << QStringLiteral("update %1 %2").arg(cfi).arg(percentage);
    }
    void notePageTurned(const QString &cfi, double percentage, int pages) override
    {
        calls << QStringLiteral("turn %1 %2 %3").arg(cfi).arg(percentage).arg(pages);
    }
};

// Builds a selection message with deliberate gaps: startPoint has neither x nor lineHeight, and
// the text is padded with blanks, so each use also exercises the fallbacks and the trimming.
QString selection(const char *session, int revision, const char *text = "一段文字")
{
    // The text is filled in last because each arg() call replaces the lowest marker left in the
    // whole string; a percent marker inside the text would otherwise be taken for a placeholder.
    return J({"type":"selection","sessionId":"%1","revision":%2,"text":" %3 ","cfiRange":"epubcfi(/6/2)",
                          "rect":{"left":10,"top":20,"width":100,"height":30},"startPoint":{"y":44},
                          "endPoint":{"x":110,"y":50,"lineHeight":28,"visible":false}})
        .arg(QLatin1String(session))
        .arg(revision)
        .arg(QString::fromUtf8(text));
}

// Looks for a substring in the recent log entries; an entry without a message reads as empty. The
// log is shared by all tests of the class, so a needle should be specific enough not to match what
// another test wrote.
bool logContains(const QString &needle)
{
    for (const auto &entry : QCoro::waitFor(morvik::UnifiedLog::readRecent())) {
        if (QString::fromStdString(entry.value("message", "")).contains(needle)) {
            return true;
        }
    }
    return false;
}

} // namespace

class ReaderPageMessageHandlerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The handler's delays run on this clock, so advance() makes them expire without real waiting.
    std::unique_ptr<morvik::FakeClock> m_clock;
    std::unique_ptr<ReaderPageMessageHandler> m_handler;
    RecordingSink m_sink;

    QString cacheDir() const { return m_dir.filePath(QStringLiteral("reader/cache")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The folder is configured before init() so that the log is opened below the temporary
        // directory. waitFor() spins the event loop until the asynchronous start has finished.
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
        QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7")));
    }

    void init()
    {
        m_clock = std::make_unique<morvik::FakeClock>();
        m_sink = RecordingSink();
        // The sink is not attached here; tests that look at it call setProgressSink() themselves.
        // Folder and book id matter too: the cache test opens a second ReaderBookCache with the
        // same pair to read back what the handler wrote.
        m_handler = std::make_unique<ReaderPageMessageHandler>(
            QStringLiteral("1700"), ReaderBookCache(cacheDir(), QStringLiteral("1700")), *m_clock);
    }

    // A lower revision is refused only when it comes from another session. After A at 5, B at 3 is
    // dropped but A at 3 is taken; once the selection is cleared, even B at 1 gets through.
    void selectionStaleness()
    {
        m_handler->handleMessage(selection("A", 5));
        QVERIFY(m_handler->selection());
        const SelectionData first = *m_handler->selection();
        QCOMPARE(first.text, QStringLiteral("一段文字"));
        QCOMPARE(first.rect, QRectF(10, 20, 100, 30));
        QCOMPARE(first.startPoint, std::optional(QPointF(10, 44))); // missing x: the rect's left
        // The message gives no line height for the start point, so 24 is the fallback, while the
        // 28 sent for the end point is kept.
        QCOMPARE(first.startLineHeight, 24.0);
        QVERIFY(!first.endVisible);
        QCOMPARE(first.endLineHeight, 28.0);
        QCOMPARE(first.menuMode, SelectionMenuMode::quickActions);
        QVERIFY(!first.highlightId && !first.isHighlighted && first.notes.isEmpty());

        m_handler->handleMessage(selection("B", 3, "别的会话"));
        QCOMPARE(m_handler->selection()->text, QStringLiteral("一段文字")); // older revision of another session
        m_handler->handleMessage(selection("A", 3, "同一会话"));
        QCOMPARE(m_handler->selection()->text, QStringLiteral("同一会话")); // same session: never stale
        m_handler->clearSelection();
        m_handler->handleMessage(selection("B", 1, "取消之后"));
        QCOMPARE(m_handler->selection()->text, QStringLiteral("取消之后"));
    }

    // A selection needs non-blank text and a rect. The first bad message has only blanks as text,
    // the second has text but no rect, and neither may replace the selection already held.
    void incompleteSelectionChangesNothing()
    {
        m_handler->setProgressSink(&m_sink);
        m_handler->handleMessage(selection("A", 5));
        m_handler->handleMessage(J({"type":"selection","sessionId":"C","revision":9,"text":"  ","cfiRange":"x","rect":{}}));
        m_handler->handleMessage(J({"type":"selection","sessionId":"C","revision":9,"text":"t","cfiRange":"x"}));
        QCOMPARE(m_handler->selection()->text, QStringLiteral("一段文字"));
        // All three messages count as activity, including the two whose selection was refused.
        QCOMPARE(m_sink.activity, 3);
        // The remembered session is still A at revision 5: B at 3 is stale.
        m_handler->handleMessage(selection("B", 3, "旧的"));
        QCOMPARE(m_handler->selection()->text, QStringLiteral("一段文字"));
    }

    // Fields missing from a location do not all behave alike, so a short message follows a full
    // one and each getter is checked for what was kept and what was overwritten.
    void locationAndCounters()
    {
        m_handler->handleMessage(J({"type":"location","cfi":"c1","percentage":0.25,"chapterTitle":"第一章",
                                                "chapterCurrentPage":3,"chapterTotalPages":10,"globalPage":7,"globalTotal":90}));
        QCOMPARE(m_handler->percentage(), 0.25);
        QCOMPARE(m_handler->globalPage(), 7);
        // A chapter page of 0 is ignored and the earlier 3 stays, but a global total of 0 is taken
        // over. The missing global page falls from 7 to 0, while the missing chapter title is
        // kept.
        m_handler->handleMessage(J({"type":"location","cfi":"c2","chapterCurrentPage":0,"globalTotal":0}));
        QCOMPARE(m_handler->currentCfi(), QStringLiteral("c2"));
        QCOMPARE(m_handler->percentage(), 0.25); // no percentage: progress kept, never reset to 0
        QCOMPARE(m_handler->chapterCurrentPage(), 3);
        QCOMPARE(m_handler->globalPage(), 0);
        QCOMPARE(m_handler->globalTotal(), 0);
        QCOMPARE(m_handler->chapterTitle(), QStringLiteral("第一章"));
        m_handler->handleMessage(J({"type":"pageChange","chapterCurrentPage":4.9,"globalPage":8,"globalTotal":91}));
        // Fractional page numbers are cut, not rounded: 4.9 becomes 4.
        QCOMPARE(m_handler->chapterCurrentPage(), 4);
        QCOMPARE(m_handler->globalPage(), 8);
    }

    // Each location restarts the one-second wait. The second one arrives at 900 ms, so nothing is
    // saved at 1800 ms although the first deadline has passed; the single save comes at 1900 ms.
    void progressSavedOneSecondAfterTheLastLocation()
    {
        QSignalSpy save(m_handler.get(), &ReaderPageMessageHandler::saveProgressRequested);
        m_handler->handleMessage(J({"type":"location","cfi":"a","percentage":0.1}));
        m_clock->advance(900ms);
        m_handler->handleMessage(J({"type":"location","cfi":"b","percentage":0.2}));
        m_clock->advance(900ms);
        QCOMPARE(save.size(), 0);
        m_clock->advance(100ms);
        QCOMPARE(save.size(), 1);
    }

    void trackerSeesPositionAndTurns()
    {
        m_handler->setProgressSink(&m_sink);
        m_handler->setTurnMode(QStringLiteral("scroll"));
        // The first page has nothing to compare with and yields a plain update. After that the
        // count is the forward distance: 2 to 5 gives 3, while 5 to 4 and 4 to 0 go backwards and
        // are reported as turns of 0 pages, never as negative numbers.
        for (int page : {2, 5, 4, 0}) {
            m_handler->handleMessage(J({"type":"location","cfi":"c","percentage":0.5,"currentPage":%1}).arg(page));
        }
        QCOMPARE(m_sink.calls, (QStringList{QStringLiteral("update c 0.5"), QStringLiteral("turn c 0.5 3"),
                                            QStringLiteral("turn c 0.5 0"), QStringLiteral("turn c 0.5 0")}));
        // Outside scroll mode a new location counts as one page, even though this message carries
        // no currentPage to measure from.
        m_handler->setTurnMode(QStringLiteral("slide"));
        m_handler->handleMessage(J({"type":"location","cfi":"d","percentage":0.6}));
        QCOMPARE(m_sink.calls.last(), QStringLiteral("turn d 0.6 1"));
    }

    // The location sent before the anchor became active does not count towards the three. The
    // check inside the loop pins the drop to the third message, not merely to some point before
    // the end.
    void jumpAnchorGoesWithTheThirdLocation()
    {
        m_handler->setProgressSink(&m_sink);
        m_handler->handleMessage(J({"type":"location","cfi":"a","percentage":0.1}));
        QSignalSpy dropped(m_handler.get(), &ReaderPageMessageHandler::jumpAnchorDropped);
        m_handler->setJumpAnchorActive(true);
        for (int i = 0; i < 3; ++i) {
            m_handler->handleMessage(J({"type":"location","cfi":"b","percentage":0.2}));
            QCOMPARE(dropped.size(), i == 2 ? 1 : 0);
        }
        QVERIFY(!m_handler->jumpAnchorActive());
    }

    // The rows spell out the order of precedence: a shown selection wins over visible controls,
    // and visible controls win over the page turn. The first row sets both flags to prove the
    // first half of that.
    void taps_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("selectionShown");
        QTest::addColumn<bool>("controlsVisible");
        QTest::addColumn<QString>("expected");
        QTest::newRow("selection first") << QStringLiteral("next") << true << true << QStringLiteral("dismiss");
        QTest::newRow("next with chrome only hides it") << QStringLiteral("next") << false << true << QStringLiteral("toggle");
        QTest::newRow("next") << QStringLiteral("next") << false << false << QStringLiteral("window.nextPage();");
        QTest::newRow("prev") << QStringLiteral("prev") << false << false << QStringLiteral("window.prevPage();");
        QTest::newRow("menu") << QStringLiteral("menu") << false << false << QStringLiteral("toggle");
    }
    void taps()
    {
        QFETCH(QString, action);
        QFETCH(bool, selectionShown);
        QFETCH(bool, controlsVisible);
        QFETCH(QString, expected);
        if (selectionShown) {
            m_handler->handleMessage(selection("A", 1));
        }
        m_handler->setControlsVisible(controlsVisible);
        // All three signals write into one list, so comparing it with a single entry also proves
        // that a tap never triggers a second action besides the expected one.
        QStringList outcome;
        connect(m_handler.get(), &ReaderPageMessageHandler::dismissSelectionRequested, [&] { outcome << QStringLiteral("dismiss"); });
        connect(m_handler.get(), &ReaderPageMessageHandler::toggleControlsRequested, [&] { outcome << QStringLiteral("toggle"); });
        connect(m_handler.get(), &ReaderPageMessageHandler::scriptRequested, [&](const QString &script) { outcome << script; });
        m_handler->handleMessage(J({"type":"tap","action":"%1"}).arg(action));
        QCOMPARE(outcome, QStringList{expected});
    }

    // Unmounting silences stateChanged, even for the location message, but must not stop the cache
    // writes, or a page table that arrives late would be lost.
    void cachesAreWrittenEvenAfterTheScreenClosed()
    {
        m_handler->setMounted(false);
        QSignalSpy state(m_handler.get(), &ReaderPageMessageHandler::stateChanged);
        m_handler->handleMessage(J({"type":"pageTable","pages":[1,2]}));
        m_handler->handleMessage(QStringLiteral("{\"type\":\"locationsSaved\",\"locations\":\"[\\\"epubcfi(/6/2)\\\"]\"}"));
        m_handler->handleMessage(J({"type":"location","cfi":"x","percentage":0.9}));
        QCOMPARE(state.size(), 0);
        ReaderBookCache cache(cacheDir(), QStringLiteral("1700"));
        // The two files differ in shape: the page table is stored as the whole message including
        // its type, whereas locations holds JSON inside a string and only that inner text is
        // stored.
        QCOMPARE(*cache.readPageTable(), J({"type":"pageTable","pages":[1,2]}));
        QCOMPARE(*cache.readLocations(), J(["epubcfi(/6/2)"]));
    }

    void malformedAndErrorMessagesAreLogged()
    {
        QSignalSpy state(m_handler.get(), &ReaderPageMessageHandler::stateChanged);
        // Neither text that is not JSON nor a field of the wrong type may change state. The second
        // failure must name the offending member in the log.
        m_handler->handleMessage(QStringLiteral("not json"));
        m_handler->handleMessage(J({"type":"location","percentage":"half"}));
        QCOMPARE(state.size(), 0);
        QVERIFY(logContains(QStringLiteral("parse bridge message failed: member percentage is not a number")));

        QSignalSpy errors(m_handler.get(), &ReaderPageMessageHandler::pageErrorReported);
        // Missing members are logged as null, here the column. An error without any details is
        // still logged and reported, which is why three reports are expected below.
        m_handler->handleMessage(J({"type":"jsError","reason":"boom","line":3}));
        QVERIFY(logContains(QStringLiteral("book=1700 boom (line 3:null)")));
        m_handler->handleMessage(J({"type":"jsError"}));
        QVERIFY(logContains(QStringLiteral("book=1700 null (line null:null)")));
        m_handler->handleMessage(J({"type":"jsError","message":"open book failed","fatal":true}));
        QCOMPARE(errors.size(), 3);
        QCOMPARE(errors.at(0), (QVariantList{QStringLiteral("boom"), false}));
        // Without a reason the text comes from message, and fatal is false unless the page says
        // otherwise.
        QCOMPARE(errors.at(2), (QVariantList{QStringLiteral("open book failed"), true}));
    }

    // Results and progress are separate signals, and both fire for every message, even when the
    // list of matches is empty.
    void searchResultsCarryHowFarTheSearchGot()
    {
        m_handler->setMounted(true);
        QSignalSpy results(m_handler.get(), &ReaderPageMessageHandler::searchResultsReady);
        QSignalSpy progress(m_handler.get(), &ReaderPageMessageHandler::searchProgressed);
        m_handler->handleMessage(J({"type":"searchResults","query":"琉璃","done":false,"searchedChapters":2,
                                    "totalChapters":9,"cut":null,"results":[{"cfi":"epubcfi(/6/2!/4/2/1:0)","excerpt":" 琉璃 "}]}));
        m_handler->handleMessage(J({"type":"searchResults","query":"琉璃","searchedChapters":5,"totalChapters":9,
                                    "cut":{"href":"c5.xhtml","chapterTitle":"第五章"},"results":[]}));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).at(0).value<QList<SearchMatchResult>>(),
                 (QList<SearchMatchResult>{{QStringLiteral("epubcfi(/6/2!/4/2/1:0)"), QStringLiteral("琉璃")}}));
        const auto partial = progress.at(0).at(0).value<SearchProgress>();
        // A null cut leaves the last two fields empty, so wasCut() is false although only 2 of 9
        // chapters were searched.
        QCOMPARE(partial, (SearchProgress{QStringLiteral("琉璃"), false, 2, 9, {}, {}}));
        QVERIFY(!partial.wasCut());
        const auto cut = progress.at(1).at(0).value<SearchProgress>();
        // The second message has no done member, which counts as complete. A search can therefore
        // be complete and cut at once, here after 5 of 9 chapters.
        QVERIFY(cut.complete);
        QVERIFY(cut.wasCut());
        QCOMPARE(cut.cutAtTitle, QStringLiteral("第五章"));
    }

    // Of the four entries, the one with an empty id and the bare 7 are dropped without spoiling
    // the rest. A missing ok counts as true and a missing reason becomes "unknown".
    void anchorChecksKeepOnlyUsableResults()
    {
        QSignalSpy checks(m_handler.get(), &ReaderPageMessageHandler::anchorChecksReady);
        m_handler->handleMessage(J(
            {"type":"anchorCheck","results":[{"id":"hl-1","ok":false},{"id":""},7,{"id":"hl-2","reason":"moved"}]}));
        QCOMPARE(checks.size(), 1);
        const auto results = checks.at(0).at(0).value<QList<AnchorCheckResult>>();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0), (AnchorCheckResult{QStringLiteral("hl-1"), false, QStringLiteral("unknown")}));
        QCOMPARE(results.at(1), (AnchorCheckResult{QStringLiteral("hl-2"), true, QStringLiteral("moved")}));
    }

    // Entries that are not objects are skipped at both levels, the "x" among the subitems and the
    // 3 at the top. A subitem without an id is still kept.
    void tocAndPreviews()
    {
        m_handler->handleMessage(J(
            {"type":"toc","toc":[{"id":"1","href":"c1.xhtml","label":" 第一章 ","subitems":[{"href":"c1.xhtml#s","label":"节"},"x"]},3]}));
        QCOMPARE(m_handler->toc().size(), 1);
        QCOMPARE(m_handler->toc().at(0).label, QStringLiteral("第一章"));
        QCOMPARE(m_handler->toc().at(0).subitems.size(), 1);
        m_handler->handleMessage(J({"type":"linkPreview","target":"n1","truncated":true}));
        // Members missing from a preview become empty strings, so the preview is shown instead of
        // being refused.
        QCOMPARE(*m_handler->linkPreview(), (LinkPreviewData{QStringLiteral("n1"), QString(), QString(), true}));
        QSignalSpy image(m_handler.get(), &ReaderPageMessageHandler::imageRequested);
        m_handler->handleMessage(J({"type":"imageTap","dataUrl":""}));
        QCOMPARE(image.size(), 0);
    }
};

// The .moc include has to stay below the class: Q_OBJECT in a .cpp file puts the generated
// meta-object code there, and that code needs the full class definition.
WRENLY_TEST(ReaderPageMessageHandlerTest)
#include "reader_page_message_handler_test.moc"
