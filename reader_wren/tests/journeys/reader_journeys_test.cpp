#include "journey_app.h"
#include "journey_books.h"

#include "reader_page_harness.h"

#include "fake_http_server.h"

#include "app_services.h"
#include "features/reader/reader_web_view_bridge.h"
#include "features/reader/screen/reader_view_model.h"
#include "features/settings/services/settings_controller.h"
#include "features/stats/reading_stats_repository.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <csignal>

using namespace wren;
using namespace wren::testing;
using wrenly::testing::FakeHttpServer;

namespace {

// The footnote reference of the first chapter.
const QString kNoteLink = QStringLiteral("a[href*=\"notes.xhtml\"]");

// Turns pages with the arrow key until the note link is on the shown page.
QRectF turnToNoteLink(JourneyApp &app)
{
    for (int turn = 0; turn < 8; ++turn) {
        const QRectF link = app.pageElementRect(kNoteLink);
        QQuickItem *page = app.shown(QStringLiteral("readerWebView"));
        if (!link.isEmpty() && page
            && page->mapRectToScene(QRectF(0, 0, page->width(), page->height())).contains(link.center())) {
            return link;
        }
        const QString before = app.reader()->currentCfi();
        app.key(Qt::Key_Right);
        waitUntil([&] { return app.reader()->currentCfi() != before; }, 15000);
    }
    return {};
}

void linkPreviewAndBack(JourneyApp &app)
{
    const Book book = journeyBook(app, QStringLiteral("链接之书"));
    JOURNEY(app, app.click(shelfCell(book.id)));
    JOURNEY(app, app.waitForPage());
    ReaderViewModel *vm = app.reader();

    // The link shows its note on the sheet; Esc closes the sheet and the reader stays.
    const QRectF link = turnToNoteLink(app);
    QVERIFY2(!link.isEmpty(), "the note link never came up");
    JOURNEY(app, app.clickAt(link.center()));
    JOURNEY(app, app.waitShownText(QStringLiteral("阅读此处")));
    QVERIFY(waitUntil([&] { return app.shown([](QQuickItem *item) {
        return item->property("text").toString().contains(QStringLiteral("这是一条脚注"));
    }) != nullptr; }, 5000));
    app.key(Qt::Key_Escape);
    JOURNEY(app, app.waitGone(QStringLiteral("linkPreview")));
    QCOMPARE(app.reader(), vm);

    // Again, and 阅读此处 goes to the note.
    JOURNEY(app, app.clickAt(link.center()));
    JOURNEY(app, app.waitShownText(QStringLiteral("阅读此处")));
    JOURNEY(app, app.click(QStringLiteral("previewJump")));
    JOURNEY(app, app.waitGone(QStringLiteral("linkPreview")));
    QVERIFY(waitUntil([&] { return vm->chapterTitle().contains(QStringLiteral("注释")); }, 15000));

    // The first back leaves for the shelf.
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));
    JOURNEY(app, app.waitShown(QStringLiteral("LibraryScreen")));
}

// Opens the noted book from the shelf and its note panel from the notes drawer.
bool openNotePanel(JourneyApp &app, const NotedBook &noted)
{
    if (!app.click(shelfCell(noted.book.id)) || !app.waitForPage()) {
        return false;
    }
    app.key(Qt::Key_2, Qt::ControlModifier);
    return app.click(QStringLiteral("notesDrawerEntry")) && app.waitShown(QStringLiteral("notePanel"))
           && app.waitShownText(noted.highlight.notes.first().content);
}

// The contents panel's delete takes the highlight whose note panel is open:
// the panel goes with it, and the next Esc acts on what is left.
void deleteHighlightWithItsPanelOpen(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("删除之书"));
    JOURNEY(app, openNotePanel(app, noted));
    JOURNEY(app, app.click(QStringLiteral("readerContents")));
    JOURNEY(app, app.click(QStringLiteral("tocTab2")));
    JOURNEY(app, app.click(QStringLiteral("deleteHighlight")));
    JOURNEY(app, app.waitGone(QStringLiteral("notePanel")));
    QVERIFY(waitUntil([&] { return app.stored(noted.book.id).highlights.isEmpty(); }, 10000));

    // Esc closes the side panels, not a panel that is gone; the reader stays.
    app.key(Qt::Key_Escape);
    JOURNEY(app, app.waitGone(QStringLiteral("tocSheet")));
    QVERIFY(app.shown(QStringLiteral("ReaderScreen")));
}

// 定位 in the notes drawer goes to the passage, and only there.
void locateFromTheNotesDrawer(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("定位之书"));
    JOURNEY(app, app.click(shelfCell(noted.book.id)));
    JOURNEY(app, app.waitForPage());
    app.key(Qt::Key_2, Qt::ControlModifier);
    JOURNEY(app, app.click(QStringLiteral("notesDrawerLocate")));
    JOURNEY(app, app.waitShown(QStringLiteral("jumpBackPill")));
    QVERIFY(waitUntil([&] { return pageShows(app, noted.highlight.cfiRange); }, 20000));
    QVERIFY2(!app.shown(QStringLiteral("notePanel")), "the note panel opened over the located page");
}

// The share of the page column's pixels that are not the skin's background: a blank page has none.
double inkOnPage(JourneyApp &app)
{
    QQuickItem *column = app.shown(QStringLiteral("readerPageColumn"));
    ReaderViewModel *vm = app.reader();
    if (!column || !vm) {
        return 0;
    }
    const QImage shot = app.window().grabWindow();
    const QRect area = column->mapRectToScene(QRectF(0, 60, column->width(), column->height() - 120)).toRect();
    const QColor background(vm->options().skin.background);
    qint64 ink = 0;
    qint64 all = 0;
    for (int y = area.top(); y < area.bottom(); y += 3) {
        for (int x = area.left(); x < area.right(); x += 3) {
            const QColor pixel = shot.pixelColor(x, y);
            ++all;
            ink += std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                           + std::abs(pixel.blue() - background.blue())
                       > 60;
        }
    }
    return all > 0 ? double(ink) / double(all) : 0;
}

// Turns a page forward and back with the keys, waiting for each to land.
bool turnForwardAndBack(JourneyApp &app)
{
    ReaderViewModel *vm = app.reader();
    const QString here = vm->currentCfi();
    app.key(Qt::Key_Right);
    if (!waitUntil([&] { return vm->currentCfi() != here; }, 15000)) {
        return false;
    }
    app.key(Qt::Key_Left);
    return waitUntil([&] { return vm->currentCfi() == here; }, 15000);
}

// Ctrl with the wheel over the page neither changes the book's layout nor
// blanks the page: the page still turns, counts as many pages and shows text.
void ctrlWheelLeavesTheBookAlone(JourneyApp &app)
{
    const Book book = journeyBook(app, QStringLiteral("缩放之书"));
    JOURNEY(app, app.click(shelfCell(book.id)));
    JOURNEY(app, app.waitForPage());
    ReaderViewModel *vm = app.reader();
    QVERIFY(waitUntil([&] { return inkOnPage(app) > 0.005; }, 15000));
    const int pages = vm->globalTotal();
    QQuickItem *page = app.shown(QStringLiteral("readerWebView"));
    const QString width = QString::number(int(page->width()));
    for (const int steps : {3, -6}) {
        JOURNEY(app, app.wheel(page, steps, Qt::ControlModifier));
        QVERIFY(turnForwardAndBack(app));
        QCOMPARE(app.probe(QStringLiteral("window.innerWidth")), width);
        QCOMPARE(vm->globalTotal(), pages);
        QVERIFY2(inkOnPage(app) > 0.005, "the page is blank");
    }
}

// The page's render process dies: the reader says so and offers 重试, which
// brings the book back at the same place.
void rendererLostThenRetried(JourneyApp &app)
{
    const Book book = journeyBook(app, QStringLiteral("重试之书"));
    JOURNEY(app, app.click(shelfCell(book.id)));
    JOURNEY(app, app.waitForPage());
    ReaderViewModel *vm = app.reader();
    const QString first = vm->currentCfi();
    app.key(Qt::Key_Right);
    QVERIFY(waitUntil([&] { return vm->currentCfi() != first; }, 15000));
    const QString place = vm->currentCfi();

    const qint64 pid = qobject_cast<ReaderWebViewBridge *>(vm->bridgeObject())->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    JOURNEY(app, app.waitShownText(QStringLiteral("阅读页意外退出，请重试")));
    JOURNEY(app, app.click(QStringLiteral("readerRetry")));
    JOURNEY(app, app.waitGone(QStringLiteral("readerErrorView"), 60000));
    QVERIFY(waitUntil([&] { return pageShows(app, place); }, 60000));
    QVERIFY(waitUntil([&] { return inkOnPage(app) > 0.005; }, 15000));
}

// Minimising the window pauses the reading session: the time read so far is
// stored at once, and reading goes on when the window comes back.
void minimisingPausesTheSession(JourneyApp &app)
{
    const Book book = journeyBook(app, QStringLiteral("暂停之书"));
    JOURNEY(app, app.click(shelfCell(book.id)));
    JOURNEY(app, app.waitForPage());
    // A reading session counts whole seconds: read for a moment.
    QElapsedTimer reading;
    reading.start();
    waitUntil([&] { return reading.elapsed() > 1500; }, 3000);
    ReadingStatsRepository &stats = *app.services().libraryContext().stats;
    QVERIFY(!QCoro::waitFor(stats.summaryOfBook(book.id)));

    app.window().showMinimized();
    QVERIFY(waitUntil([&] {
        const std::optional<BookReadingSummary> summary = QCoro::waitFor(stats.summaryOfBook(book.id));
        return summary && summary->totalSeconds >= 1;
    }, 10000));
    app.window().showNormal();
    app.window().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&app.window(), 60000));
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));
}

// Esc closes the search, and the next key waits for its fade to end, as a
// reader sees it end: a key during the fade meets a closing popup.
bool closeSearch(JourneyApp &app)
{
    app.key(Qt::Key_Escape);
    auto *popup = app.window().rootObject()->findChild<QObject *>(QStringLiteral("searchPopup"));
    return app.waitGone(QStringLiteral("searchField"))
           && waitUntil([&] { return !popup || !popup->property("visible").toBool(); }, 5000);
}

// The AI sheet's 搜全书 searches the passage once; the reader's own search
// later is not taken over by it.
void aiSearchThenCtrlF(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("查询之书"));
    JOURNEY(app, openNotePanel(app, noted));
    JOURNEY(app, app.click(QStringLiteral("noteTool_query")));
    JOURNEY(app, app.click(QStringLiteral("query_search_button")));
    ReaderViewModel *vm = app.reader();
    ReaderSearchModel *search = vm->searchModel();
    JOURNEY(app, app.waitShown(QStringLiteral("searchField")));
    QVERIFY(waitUntil([&] { return search->lastQuery() == noted.highlight.text && !search->searching(); }, 60000));
    QVERIFY(!search->results().isEmpty());
    JOURNEY(app, closeSearch(app));

    // The reader's own search.
    app.key(Qt::Key_F, Qt::ControlModifier);
    JOURNEY(app, app.click(QStringLiteral("searchField")));
    app.type(QStringLiteral("代码"));
    app.key(Qt::Key_Return);
    QVERIFY(waitUntil([&] { return search->lastQuery() == QStringLiteral("代码") && !search->searching(); }, 60000));
    const QList<SearchMatchResult> own = search->results();
    QVERIFY(!own.isEmpty());
    JOURNEY(app, closeSearch(app));

    // Opened again, it holds the reader's search, not the AI's passage.
    app.key(Qt::Key_F, Qt::ControlModifier);
    QQuickItem *field = app.waitShown(QStringLiteral("searchField"));
    JOURNEY(app, field);
    QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }, 5000));
    QCoreApplication::processEvents();
    QVERIFY(field->property("text").toString() != noted.highlight.text);
    QCOMPARE(search->lastQuery(), QStringLiteral("代码"));
    QCOMPARE(search->results(), own);
}

// An AI explanation server answering each question of a conversation in turn.
FakeHttpServer::Response answer(const FakeHttpServer::Request &request)
{
    const bool followUp = request.body.find("为什么这样说") != std::string::npos;
    const std::string text = followUp ? "因为灯盏多用琉璃烧成。" : "琉璃盏是一种灯。";
    FakeHttpServer::Response response;
    response.contentType = "text/event-stream";
    response.chunks = {"data: {\"choices\":[{\"delta\":{\"content\":\"" + text + "\"}}]}\n\n", "data: [DONE]\n\n"};
    return response;
}

// A follow-up question is typed into 继续追问… and sent; the answer can then
// be copied from the note panel.
void aiFollowUpTypedAndCopied(JourneyApp &app)
{
    FakeHttpServer server;
    server.setHandler("POST", "/v1/chat/completions", answer);
    QCoro::waitFor(app.services().settings().setAiConfig(QStringLiteral("sk-journey"),
                                                         server.baseUrl().toString() + QStringLiteral("/v1/"),
                                                         QStringLiteral("deepseek-chat")));
    const NotedBook noted = notedBook(app, QStringLiteral("追问之书"));
    JOURNEY(app, openNotePanel(app, noted));
    JOURNEY(app, app.click(QStringLiteral("noteTool_query")));
    JOURNEY(app, app.waitShownText(QStringLiteral("琉璃盏是一种灯。")));

    JOURNEY(app, app.click(QStringLiteral("query_input")));
    app.type(QStringLiteral("为什么这样说"));
    QQuickItem *input = app.shown(QStringLiteral("query_input"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("为什么这样说"));
    JOURNEY(app, app.click(QStringLiteral("query_send_button")));
    JOURNEY(app, app.waitShownText(QStringLiteral("因为灯盏多用琉璃烧成。")));
    JOURNEY(app, app.click(QStringLiteral("query_close_button")));
    JOURNEY(app, app.waitGone(QStringLiteral("query_input")));
    QVERIFY(waitUntil([&] {
        const QList<Highlight> stored = app.stored(noted.book.id).highlights;
        return !stored.isEmpty() && !stored.first().aiThreads.isEmpty() && stored.first().aiThreads.first().followUpCount() == 1;
    }, 10000));

    // The conversation is copied whole from the note panel.
    QGuiApplication::clipboard()->clear();
    JOURNEY(app, app.click(QStringLiteral("notesDrawerEntry")));
    JOURNEY(app, app.click(QStringLiteral("threadCopy")));
    QVERIFY(waitUntil([] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("【问】为什么这样说")); }, 5000));
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("因为灯盏多用琉璃烧成。")));
}

std::vector<Journey> readerJourneys()
{
    return {
        {QStringLiteral("shelf, book, link, back"), linkPreviewAndBack},
        {QStringLiteral("delete a highlight with its panel open"), deleteHighlightWithItsPanelOpen},
        {QStringLiteral("locate from the notes drawer"), locateFromTheNotesDrawer},
        {QStringLiteral("AI search, then Ctrl+F"), aiSearchThenCtrlF},
        {QStringLiteral("AI follow-up typed and copied"), aiFollowUpTypedAndCopied},
        {QStringLiteral("Ctrl+wheel in and out"), ctrlWheelLeavesTheBookAlone},
        {QStringLiteral("renderer lost, then 重试"), rendererLostThenRetried},
        {QStringLiteral("minimising pauses the session"), minimisingPausesTheSession},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(ReaderJourneyTest, readerJourneys)
