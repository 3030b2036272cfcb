/*
 * Runs the reader page in a real web engine window on one generated book and checks search, jumps,
 * links, selection, highlights, skins, fonts, page totals, scroll mode and recovery from failures.
 * initTestCase makes the book and the page folder once; the tests then open their own readers,
 * send scripts and wait for messages or handler state. The book id names the cache files, so a new
 * id starts without cached data. Id 42 is used by two tests: the page number test needs the cache
 * and the total left by the search test and must run after it.
 */
#include "test_registry.h"

#include "task_outcome.h"

#include "features/reader/reader_page_calls.h"
#include "log/unified_log.h"
#include "reader_page_harness.h"

#include <QDir>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>

// A statically linked QML plugin has to be named in the program, or the linker may drop it. The
// harness loads ReaderWebView.qml from this module.
Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;
using morvik::OrderedJson;

namespace {

void initializeWebEngine()
{
    wren::testing::initializeWebEngine();
}
// The set-up must come before the application object, and that object already exists when
// initTestCase runs, so the function is registered here.
WRENLY_TEST_PRE_APP(initializeWebEngine)

// The word the fixture puts in table cells of chapters 1, 3 (near its end) and 5, and in a
// paragraph early in chapter 3; and the word that sits only in the longest code line.
const QString kTableWord = QStringLiteral("琉璃盏");
const QString kCodeWord = QStringLiteral("Xylograph");

// Pixels of `image` inside `area` that differ clearly from `background`.
int inkIn(const QImage &image, const QRect &area, const QColor &background)
{
    // QRect's bottom and right are inclusive, hence the <= in both loops; an empty area gives 0. A
    // pixel counts when its three channel differences add up to more than 60. On the background
    // #1C1C1E, text of #B8B8B8 differs by 156 + 156 + 154 = 466 and counts, while a pixel 12 steps
    // lighter in each channel differs by 36 and does not.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 60) {
                ++ink;
            }
        }
    }
    return ink;
}

QString text(const OrderedJson &json, const char *key)
{
    // A missing key gives an empty string, so comparisons with real text fail instead of stopping
    // the test.
    return QString::fromStdString(json.value(key, ""));
}

bool logContains(const QString &needle)
{
    // The flush is waited for first, so that an entry logged just before this call is not missed.
    QCoro::waitFor(morvik::UnifiedLog::flush());
    for (const auto &entry : QCoro::waitFor(morvik::UnifiedLog::readRecent())) {
        if (QString::fromStdString(entry.value("message", "")).contains(needle)) {
            return true;
        }
    }
    return false;
}

// Where the range of `cfi` lies on the shown page: its text, and whether it lies whole
// inside the visible page box.
QString rangeOnPage(const QString &cfi)
{
    // The range's rectangle is relative to the chapter's iframe, so the frame's own offset is
    // added before comparing with the page box. One pixel of slack on each side absorbs rounding.
    // A position that resolves to no range gives a null text and visible false. jsValue quotes the
    // position for use as a script argument.
    return QStringLiteral(R"JS((() => {
  const page = window.wrenlyReader;
  const contents = page.rendition.getContents()[0];
  const range = contents && contents.range(%1, 'wrenly-ignore');
  if (!range) return { text: null, visible: false };
  const r = range.getBoundingClientRect();
  const frame = contents.window.frameElement.getBoundingClientRect();
  const box = document.getElementById('viewer').getBoundingClientRect();
  const left = frame.left + r.left;
  const top = frame.top + r.top;
  return {
    text: range.toString(),
    visible: left >= box.left - 1 && left + r.width <= box.right + 1 && top >= box.top - 1 && top + r.height <= box.bottom + 1,
  };
})())JS")
        .arg(ReaderPageCalls::jsValue(cfi.toStdString()));
}

} // namespace

class ReaderPageIntegrationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_book;
    // Holds the page's files, and the cache folder that readers opened on it share.
    QString m_readerDir;
    // Page total of the book with the default options, stored by the search test. It is 0 until
    // then, and the page number test uses that to notice a wrong order.
    int m_bookTotal = 0;

    std::unique_ptr<wren::testing::OpenReader> open(const ReaderOptions &options, const QString &bookId,
                                                    const QList<Highlight> &highlights = {})
    {
        return wren::testing::OpenReader::open(m_book, m_readerDir, options, bookId, highlights);
    }

    // Opens the book and waits until the page has settled: contents, locations and page table.
    std::unique_ptr<wren::testing::OpenReader> openSettled(const ReaderOptions &options, const QString &bookId,
                                                           const QList<Highlight> &highlights = {})
    {
        auto reader = open(options, bookId, highlights);
        if (!reader || !reader->waitForMessage("location", 60000) || !reader->waitForMessage("toc", 30000)) {
            return nullptr;
        }
        // The outcome is not part of the result: if no total arrives within 90 seconds, the reader
        // is still returned and the caller's own checks decide.
        wren::testing::waitUntil([&] { return reader->handler().globalTotal() > 0; }, 90000);
        return reader;
    }

    QList<OrderedJson> search(wren::testing::OpenReader &reader, const QString &query)
    {
        // One search may report several times. The count taken here keeps the final report of an
        // earlier search from ending the wait at once.
        const int before = reader.count("searchResults");
        reader.send(ReaderPageCalls::searchBook(query));
        wren::testing::waitUntil(
            [&] {
                const auto all = reader.all("searchResults");
                return all.size() > before && all.last().value("done", false);
            },
            60000);
        const auto last = reader.last("searchResults");
        // Hits are read from the newest report alone. With no report at all the list is empty.
        return last ? QList<OrderedJson>(last->at("results").begin(), last->at("results").end()) : QList<OrderedJson>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Logging is pointed into the temporary directory before anything else runs, so
        // logContains reads this run's entries and not those of an installed program.
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
        m_book = m_dir.filePath(QStringLiteral("book.epub"));
        QVERIFY(wren::testing::makeReaderBook(m_book, QStringLiteral("test")));
        m_readerDir = m_dir.filePath(QStringLiteral("data/reader"));
        wren::testing::prepareReaderFolder(m_readerDir);
        QVERIFY2(QFile::exists(m_readerDir + QStringLiteral("/index.html")), "the reader page is not built");
    }

    void searchFindsTableWordsInEveryChapterAndEachJumpShowsIt()
    {
        auto reader = openSettled(ReaderOptions(), QStringLiteral("42"));
        QVERIFY(reader);
        wren::testing::OpenReader &r = *reader;
        // Six top-level entries are expected, and the third must hold two further levels, so the
        // nesting of the contents has to survive the way to the handler.
        QCOMPARE(r.handler().toc().size(), 6);
        QVERIFY(!r.handler().toc().at(2).subitems.isEmpty());
        QVERIFY(!r.handler().toc().at(2).subitems.at(0).subitems.isEmpty());
        // The cache files are checked after this message, since locations may still be under way
        // when the page total is already known.
        QVERIFY(r.waitForMessage("locationsSaved", 60000));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_locations_v2.json")));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_pagetable_v2.json")));
        // Kept for pageNumbersStayTheSameAcrossOpensAndFontChanges, which compares a cached open
        // with it.
        m_bookTotal = r.handler().globalTotal();

        // The first page holds a note reference and a link out of the book.
        const QString click = QStringLiteral(
            "(() => { window.wrenlyReader.rendition.getContents()[0].document.querySelector('a[href^=%1]').click(); return true; })()");
        // The selector takes the first link whose href starts with the given word. The script
        // returns true because probe has to have a value to report. The preview itself comes
        // later, so it is waited for separately.
        QVERIFY(r.probe(click.arg(QStringLiteral("notes"))));
        QVERIFY(wren::testing::waitUntil([&] { return r.handler().linkPreview().has_value(); }, 20000));
        QCOMPARE(r.handler().linkPreview()->target, QStringLiteral("notes.xhtml#n1"));
        QVERIFY2(r.handler().linkPreview()->html.contains(QStringLiteral("注释 1：这是一条脚注")),
                 qPrintable(r.handler().linkPreview()->html));
        QVERIFY(r.probe(click.arg(QStringLiteral("https"))));
        // A link out of the book must reach the host as a message carrying its address.
        QVERIFY(r.waitForMessage("externalLink", 20000));
        QCOMPARE(text(*r.last("externalLink"), "url"), QStringLiteral("https://example.org/docs"));

        const QList<OrderedJson> hits = search(r, kTableWord);
        QSet<QString> chapters;
        for (const auto &hit : hits) {
            chapters << text(hit, "href");
        }
        QCOMPARE(chapters, (QSet<QString>{QStringLiteral("c1.xhtml"), QStringLiteral("c3.xhtml"), QStringLiteral("c5.xhtml")}));
        // The set above drops duplicates, so the number of hits is checked on its own: five hits
        // spread over three chapters.
        QCOMPARE(hits.size(), 5);
        const auto done = r.last("searchResults");
        // The two fallbacks differ, 0 against -1, so a report that lacks both fields fails instead
        // of comparing equal.
        QCOMPARE(done->value("searchedChapters", 0), done->value("totalChapters", -1));
        QVERIFY(done->at("cut").is_null());

        // From the last hit back, so the first jump into the long chapter lands on its far end.
        for (qsizetype i = hits.size() - 1; i >= 0; --i) {
            const QString cfi = text(hits.at(i), "cfi");
            QVERIFY2(r.goTo(cfi), qPrintable(cfi));
            // The position is resolved again on the shown page. Equal text proves that it points
            // at the word, and the visible flag proves that the jump turned to the right page of
            // the chapter.
            const auto shown = r.probe(rangeOnPage(cfi));
            QVERIFY(shown);
            QCOMPARE(text(*shown, "text"), kTableWord);
            QVERIFY2(shown->value("visible", false), qPrintable(QStringLiteral("not on the shown page: ") + cfi));
            if (text(hits.at(i), "href") == QLatin1String("c3.xhtml")) {
                // The fixture's long chapter keeps its real size.
                QVERIFY2(r.handler().chapterTotalPages() >= 120, qPrintable(QString::number(r.handler().chapterTotalPages())));
            }
        }
        r.close();
    }

    void turnsSelectsHighlightsAndRestyles()
    {
        ReaderOptions night;
        auto reader = open(night, QStringLiteral("47"));
        QVERIFY(reader);
        wren::testing::OpenReader &r = *reader;
        QVERIFY(r.waitForMessage("location", 60000));
        // A condition that never holds makes this a one-second pause with the event loop running,
        // which gives the page time to paint. A plain sleep would stop the painting too.
        wren::testing::waitUntil([] { return false; }, 1000);
        const QImage nightShot = r.view().grabWindow();
        nightShot.save(QDir::currentPath() + QStringLiteral("/reader-night.png"));
        // The 900 by 700 window has 630000 pixels at scale 1, so 2000 is about 0.3 percent: enough
        // to tell a page with text from a blank one.
        QVERIFY(inkIn(nightShot, nightShot.rect(), night.skin.background) > 2000);

        const QString firstCfi = r.handler().currentCfi();
        r.send(ReaderPageCalls::nextPage());
        // The turn is recognised by a changed position, so the test needs no page number.
        QVERIFY(wren::testing::waitUntil([&] { return r.handler().currentCfi() != firstCfi; }, 20000));

        // Select a line with the mouse on the shown page.
        QTest::mousePress(&r.view(), Qt::LeftButton, {}, QPoint(80, 200));
        // The pointer moves in two steps along y = 200, from x = 80 to 600, with the button held,
        // so the page sees a drag and not a click.
        QTest::mouseMove(&r.view(), QPoint(300, 200));
        QTest::mouseMove(&r.view(), QPoint(600, 200));
        QTest::mouseRelease(&r.view(), Qt::LeftButton, {}, QPoint(600, 200));
        QVERIFY(wren::testing::waitUntil([&] { return r.handler().selection().has_value(); }, 15000));
        // A copy, because the handler's selection is cleared below while its rectangle and text
        // are still needed.
        const SelectionData selection = *r.handler().selection();
        QVERIFY(selection.rect.width() > 0);
        QVERIFY(!selection.cfiRange.isEmpty());

        PageHighlightEntry highlight{QStringLiteral("hl-1"), selection.cfiRange, QStringLiteral("marker"),
                                     QStringLiteral("green"), selection.text, std::nullopt, QStringLiteral("manual")};
        r.send(ReaderPageCalls::addHighlight(highlight));
        // The selection is cleared in the page and in the handler, so that the next click meets
        // the highlight alone.
        r.send(ReaderPageCalls::clearSelection());
        r.handler().clearSelection();
        wren::testing::waitUntil([] { return false; }, 500);
        // The middle of the old selection lies on the new highlight, so the page must report a
        // click with its id.
        QTest::mouseClick(&r.view(), Qt::LeftButton, {}, selection.rect.center().toPoint());
        QVERIFY(r.waitForMessage("highlightClicked", 15000));
        QCOMPARE(r.last("highlightClicked")->value("id", ""), std::string("hl-1"));

        ReaderOptions day = night.copyWith({.skin = ReaderSkin::byId(QStringLiteral("day"))});
        // The view's background and the page's own styles are set by separate calls, and a change
        // of skin needs both.
        QCoro::waitFor(r.bridge().setBackgroundColor(day.skin.background));
        r.send(ReaderPageCalls::applyReaderOptions(day.toJsObject()));
        wren::testing::waitUntil([] { return false; }, 1500);
        const QImage dayShot = r.view().grabWindow();
        dayShot.save(QDir::currentPath() + QStringLiteral("/reader-day.png"));
        QVERIFY(inkIn(dayShot, dayShot.rect(), day.skin.background) > 2000);
        // Ink alone cannot prove the change: a page still dark would count as ink almost
        // everywhere against the day background. A corner pixel away from the text must therefore
        // be light. Lightness runs from 0 to 255, and the night background #1C1C1E has about 29.
        QVERIFY(dayShot.pixelColor(5, 5).lightness() > 200);
        r.close();
    }

    void aHighlightInATableCellPassesTheAnchorCheckAfterReopening()
    {
        // Declared outside the inner block, so the selection outlives the first reader. That
        // reader is closed and destroyed before the same book id is opened again.
        SelectionData selection;
        {
            auto reader = openSettled(ReaderOptions(), QStringLiteral("43"));
            QVERIFY(reader);
            const QList<OrderedJson> hits = search(*reader, kTableWord);
            QVERIFY(!hits.isEmpty());
            const QString cfi = text(hits.last(), "cfi");
            QVERIFY(reader->goTo(cfi));
            // Selected on the shown page, as a reader's drag would.
            const auto selected = reader->probe(QStringLiteral(R"JS((() => {
  const contents = window.wrenlyReader.rendition.getContents()[0];
  const range = contents.range(%1, 'wrenly-ignore');
  const selection = contents.window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  return range.toString();
})())JS").arg(ReaderPageCalls::jsValue(cfi.toStdString())));
            QVERIFY(selected);
            // The script only sets the browser's selection. The page has to notice it and report
            // it as it would a drag, so the stored range comes from the page's own code.
            QVERIFY(wren::testing::waitUntil([&] { return reader->handler().selection().has_value(); }, 15000));
            selection = *reader->handler().selection();
            QCOMPARE(selection.text, kTableWord);
            reader->close();
        }
        Highlight highlight;
        highlight.id = QStringLiteral("hl-table");
        highlight.cfiRange = selection.cfiRange;
        highlight.text = selection.text;
        highlight.type = HighlightType::marker;
        highlight.color = HighlightColor::green;
        // The highlight goes in with the open request, not through a later call, so the page
        // checks it while restoring the book.
        auto reopened = open(ReaderOptions(), QStringLiteral("43"), {highlight});
        QVERIFY(reopened);
        QVERIFY(reopened->waitForMessage("anchorCheck", 60000));
        const auto results = reopened->last("anchorCheck")->at("results");
        // Exactly one result for the one highlight. size_t(1) gives QCOMPARE the same type on both
        // sides.
        QCOMPARE(results.size(), size_t(1));
        QCOMPARE(text(results[0], "id"), highlight.id);
        // On failure the page's own reason is printed, which tells more than a false flag.
        QVERIFY2(results[0].value("ok", false), qPrintable(text(results[0], "reason")));
        reopened->close();
    }

    void codeStaysInsideThePageInAFixedPitchFaceAndTheWebFontsRender()
    {
        ReaderOptions options;
        auto reader = openSettled(options, QStringLiteral("44"));
        QVERIFY(reader);
        wren::testing::OpenReader &r = *reader;
        const QList<OrderedJson> hits = search(r, kCodeWord);
        // The word must occur once, so that the jump lands on the one long code line this test is
        // about.
        QCOMPARE(hits.size(), 1);
        QVERIFY(r.goTo(text(hits.first(), "cfi")));
        const auto shown = r.probe(rangeOnPage(text(hits.first(), "cfi")));
        QVERIFY(shown && shown->value("visible", false));

        // The strip between the text column and the page's right edge stays empty.
        const auto page = r.probe(QStringLiteral(R"JS((() => {
  const box = document.getElementById('viewer').getBoundingClientRect();
  return { right: box.right, top: box.top, bottom: box.bottom, gap: window.wrenlyReader.rendition.manager.layout.gap };
})())JS"));
        QVERIFY(page);
        const int right = int(page->value("right", 0.0));
        const int gap = int(page->value("gap", 0.0));
        // The strip below is gap / 2 - 3 wide, so a gap of 8 still leaves 4 - 3 = 1 pixel to look
        // at. A smaller gap would leave it empty, and the ink check would pass without testing
        // anything.
        QVERIFY(gap >= 8);
        const QImage shot = r.view().grabWindow();
        shot.save(QDir::currentPath() + QStringLiteral("/reader-code.png"));
        // The grabbed image is in device pixels and the page's numbers are not. At a scale of 2,
        // the 900 wide view gives an image 1800 wide.
        const qreal scale = shot.width() / qreal(r.view().width());
        // Covers the outer half of the gap, less three pixels next to the text. With right = 900
        // and gap = 40 it starts at 900 - 20 + 3 = 883 and is 17 wide, ending at the page edge.
        const QRect strip(int((right - gap / 2 + 3) * scale), int(page->value("top", 0.0) * scale),
                          int((gap / 2 - 3) * scale), int((page->value("bottom", 0.0) - page->value("top", 0.0)) * scale));
        // Not one pixel may stand out: a code line running past its column would leave ink here.
        QCOMPARE(inkIn(shot, strip, options.skin.background), 0);

        // Each bundled face is loaded and used for the text, while code keeps a fixed pitch.
        QImage previous = shot;
        for (const auto &[family, face] : {std::pair{QStringLiteral("kai"), QStringLiteral("WrenlyKai")},
                                           std::pair{QStringLiteral("serif"), QStringLiteral("WrenlySerif")}}) {
            // Starts again from the base options in each round, so the second face replaces the
            // first and nothing else changes.
            r.send(ReaderPageCalls::applyReaderOptions(options.copyWith({.fontFamily = family}).toJsObject()));
            // Loading is forced and waited for inside the page, so the probe gets a longer limit
            // of 60 seconds. Family names are compared with their non-word characters stripped,
            // because a name may come back in quotes.
            const auto fonts = r.probe(QStringLiteral(R"JS((async () => {
  const doc = window.wrenlyReader.rendition.getContents()[0].document;
  await doc.fonts.load('1em ' + JSON.stringify('%1'));
  await doc.fonts.ready;
  const faces = [...doc.fonts].filter((f) => f.family.replace(/\W/g, '') === '%1').map((f) => f.status);
  const p = doc.querySelector('p');
  return { faces, text: getComputedStyle(p).fontFamily, code: getComputedStyle(doc.querySelector('pre')).fontFamily };
})())JS").arg(face), 60000);
            QVERIFY(fonts);
            // The whole list is compared: one matching face with the status "loaded". No match, a
            // second face or another status fails.
            QCOMPARE(QString::fromStdString(morvik::dumpJsonString(fonts->at("faces"))), QStringLiteral("[\"loaded\"]"));
            // The first family in the computed list is the preferred one, so the bundled face must
            // lead it. Quotes are removed before the comparison.
            QVERIFY2(text(*fonts, "text").remove(QLatin1Char('"')).startsWith(face), qPrintable(text(*fonts, "text")));
            QVERIFY2(text(*fonts, "code").contains(QStringLiteral("Mono")) && !text(*fonts, "code").contains(face),
                     qPrintable(text(*fonts, "code")));
            wren::testing::waitUntil([] { return false; }, 800);
            const QImage styled = r.view().grabWindow();
            styled.save(QDir::currentPath() + QStringLiteral("/reader-%1.png").arg(family));
            // A computed style can name a face that is not drawn. A picture unlike the previous
            // one shows that the page was painted anew; the first round compares with the shot in
            // the default face.
            QVERIFY(styled != previous);
            previous = styled;
        }
        r.close();
    }

    void pageNumbersStayTheSameAcrossOpensAndFontChanges()
    {
        // Qt Test runs the slots in the order of their declaration. When this test is run alone
        // the total is still 0, and it stops here with the reason.
        QVERIFY2(m_bookTotal > 0, "runs after the search test, which measured the book");
        auto reader = open(ReaderOptions(), QStringLiteral("42"));
        QVERIFY(reader);
        QVERIFY(reader->waitForMessage("location", 60000));
        // Known from the cache at the first location: nothing is measured or computed again.
        QCOMPARE(reader->all("location").first().value("globalTotal", 0), m_bookTotal);
        // That a message does not come can only be judged after some time, so the page gets two
        // seconds in which it could still report new locations.
        wren::testing::waitUntil([] { return false; }, 2000);
        QVERIFY2(!reader->types().contains(QStringLiteral("locationsSaved")), "locations were computed again");

        // Another face is measured once; going back to a measured one needs no new measuring.
        ReaderOptions kai = ReaderOptions().copyWith({.fontFamily = QStringLiteral("kai")});
        // Counted before the change, so that a table reported at the opening is not taken for the
        // one of the new face.
        const int tables = reader->count("pageTable");
        reader->send(ReaderPageCalls::applyReaderOptions(kai.toJsObject()));
        QVERIFY(reader->waitForMessage("pageTable", 90000, tables));
        const int kaiTotal = reader->last("pageTable")->value("total", 0);
        // The handler may take over the new total a moment after the message, so it is waited for
        // and not compared at once.
        QVERIFY(wren::testing::waitUntil([&] { return reader->handler().globalTotal() == kaiTotal; }, 10000));
        reader->send(ReaderPageCalls::applyReaderOptions(ReaderOptions().toJsObject()));
        // Back in the default face, the total must be exactly the one the search test measured.
        QVERIFY(wren::testing::waitUntil([&] { return reader->handler().globalTotal() == m_bookTotal; }, 10000));
        reader->send(ReaderPageCalls::applyReaderOptions(kai.toJsObject()));
        QVERIFY(wren::testing::waitUntil([&] { return reader->handler().globalTotal() == kaiTotal; }, 10000));
        reader->close();
    }

    void scrollModeHasNoScrollbarAndKeepsTheTitleOffTheEdge()
    {
        ReaderOptions scroll = ReaderOptions().copyWith({.turnMode = QStringLiteral("scroll")});
        auto reader = open(scroll, QStringLiteral("45"));
        QVERIFY(reader);
        QVERIFY(reader->waitForMessage("location", 60000));
        // offsetWidth includes a vertical scrollbar and clientWidth does not, so their difference
        // shows the space it takes: 900 against 885 would mean 15 pixels. The title's position is
        // relative to its iframe, so the frame's top is added.
        const auto layout = reader->probe(QStringLiteral(R"JS((() => {
  const container = document.querySelector('#viewer .epub-container');
  const contents = window.wrenlyReader.rendition.getContents()[0];
  const frame = contents.window.frameElement.getBoundingClientRect();
  return {
    scrollbar: container.offsetWidth - container.clientWidth,
    scrolls: container.scrollHeight > container.clientHeight,
    titleTop: frame.top + contents.document.querySelector('h1').getBoundingClientRect().top,
  };
})())JS"));
        QVERIFY(layout);
        // The content must be taller than its container; otherwise a missing scrollbar would prove
        // nothing.
        QVERIFY(layout->value("scrolls", false));
        // The fallback of -1 makes a missing value fail, where a fallback of 0 would pass.
        QCOMPARE(layout->value("scrollbar", -1), 0);
        QVERIFY2(layout->value("titleTop", 0.0) >= 40, qPrintable(QString::number(layout->value("titleTop", 0.0))));
        reader->close();
    }

    void pageFailuresReachTheHostAndARetryReopens()
    {
        auto reader = open(ReaderOptions(), QStringLiteral("46"));
        QVERIFY(reader);
        wren::testing::OpenReader &r = *reader;
        ReaderPageState &state = r.state();
        QVERIFY(r.waitForMessage("location", 60000));
        // The first location may come before the open sequence is over. The failures below have to
        // hit a reader that has finished loading.
        QVERIFY(wren::testing::waitUntil([&] { return !state.isLoading(); }, 30000));

        // An error the page reports is logged and kept; the book stays shown.
        r.send(QStringLiteral("window.appendBookBytes('stray');"));
        // The page reports the error by a message of its own, so it is waited for. The prefix
        // names the page function that failed.
        QVERIFY(wren::testing::waitUntil([&] { return state.lastPageError().startsWith(QStringLiteral("appendBookBytes: ")); }, 10000));
        // A reported error goes to lastPageError and the log. errorMessage, which would cover the
        // book, stays empty.
        QVERIFY(state.errorMessage().isEmpty());
        QVERIFY(logContains(QStringLiteral("book=46 appendBookBytes: ")));

        // A call the page cannot run fails its caller and shows the error with a retry.
        QVERIFY(!wrenly::testing::settle(r.bridge().runJavaScript(QStringLiteral("window.noSuchCall();"))).ok());
        // Needs no wait: the state already has its error text by the time the failed call has been
        // settled.
        QCOMPARE(state.errorMessage(), QStringLiteral("阅读页出错，请重试"));
        QVERIFY(state.canRetry());
        QCOMPARE(state.retryLabel(), QStringLiteral("重试"));
        QVERIFY(logContains(QStringLiteral("page call failed: ")));

        // Counted before the retry, so that the wait below needs a location from the reopened
        // book.
        int locations = r.count("location");
        state.retry();
        // The retry must clear the old error at once, before the book is back.
        QVERIFY(state.errorMessage().isEmpty());
        QVERIFY(r.waitForMessage("location", 60000, locations));
        QVERIFY(wren::testing::waitUntil([&] { return !state.isLoading(); }, 30000));

        // A render process that dies takes the page with it.
        const qint64 pid = r.bridge().renderProcessPid();
        // This guards the next line: kill with 0 signals the caller's whole process group, and a
        // negative number addresses other groups of processes.
        QVERIFY(pid > 0);
        // SIGKILL cannot be caught, so the render process ends without telling the page or the
        // host. The host has to notice the loss by itself.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(wren::testing::waitUntil([&] { return !state.errorMessage().isEmpty(); }, 30000));
        QCOMPARE(state.errorMessage(), QStringLiteral("阅读页意外退出，请重试"));
        QVERIFY(logContains(QStringLiteral("render process terminated: ")));

        // Counted again, because the first retry has already added locations and the old number
        // would let the wait pass at once.
        locations = r.count("location");
        state.retry();
        QVERIFY(r.waitForMessage("location", 60000, locations));
        // Both conditions must hold together: loading is over and the message about the lost
        // process is gone, so the book is usable again.
        QVERIFY(wren::testing::waitUntil([&] { return !state.isLoading() && state.errorMessage().isEmpty(); }, 30000));
        r.close();
    }
};

WRENLY_TEST(ReaderPageIntegrationTest)
#include "reader_page_integration_test.moc"
