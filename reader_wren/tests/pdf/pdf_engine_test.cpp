/*
 * Runs the Poppler-based PDF engine on small generated files and checks page sizes, texts with
 * their character boxes, rendering, outline, errors and the text cache. Each request is a
 * coroutine that the test waits for; settle() turns its outcome into a value or an error kind, so
 * failures can be compared like results. Page indexes passed to the document start at 0, while
 * outline entries and search hits count from 1. Boxes have their origin at the bottom left,
 * rendered pixels at the top left, so expected heights are often turned over.
 */
#include "test_registry.h"

#include "pdf_fixtures.h"

#include "core/pdf_engine/pdf_text_cache.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "features/reader/pdf_text_search_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace wren;
using namespace wren::testing;


namespace {

// Gives a null pointer when opening fails instead of failing the test itself, so callers check the
// result with QVERIFY before they use it.
std::shared_ptr<PdfDocument> openOrFail(PdfEngine &engine, const QString &path)
{
    const auto opened = QCoro::waitFor(settle(engine.open(path)));
    return opened.value.value_or(nullptr);
}

// The limit itself still counts as near. A NaN on either side gives false, so a broken coordinate
// fails the check.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class PdfEngineTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, so each test writes to file names of its own; the two
    // files made in initTestCase are just read.
    QTemporaryDir m_dir;
    PopplerPdfEngine m_engine;
    QString m_textPdf;
    QString m_chinesePdf;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_textPdf = m_dir.filePath(QStringLiteral("text.pdf"));
        writeTextPdf(m_textPdf);
        m_chinesePdf = m_dir.filePath(QStringLiteral("chinese.pdf"));
        writeFile(m_chinesePdf, chineseNonEmbeddedPdf());
    }

    void readsPageCountAndSizes()
    {
        const auto document = openOrFail(m_engine, m_textPdf);
        QVERIFY(document);
        QCOMPARE(document->filePath(), m_textPdf);
        QCOMPARE(document->pageCount(), 2);
        const auto first = QCoro::waitFor(settle(document->pageSize(0)));
        const auto second = QCoro::waitFor(settle(document->pageSize(1)));
        QVERIFY(first.value && second.value);
        QVERIFY(near(first.value->width(), 300, 0.5) && near(first.value->height(), 400, 0.5));
        QVERIFY(near(second.value->width(), 500, 0.5) && near(second.value->height(), 200, 0.5));
        // With two pages the valid indexes are 0 and 1, so -1 and 2 are the nearest wrong ones on
        // either side.
        QCOMPARE(QCoro::waitFor(settle(document->pageSize(-1))).error, std::optional(PdfError::Kind::pageOutOfRange));
        QCOMPARE(QCoro::waitFor(settle(document->pageSize(2))).error, std::optional(PdfError::Kind::pageOutOfRange));
    }

    // Boxes in PDF points from the bottom-left corner, one per code unit, with a
    // box over the gap for a blank between words and none for a line break.
    void givesLatinTextWithBoxesInPdfSpace()
    {
        const auto document = openOrFail(m_engine, m_textPdf);
        QVERIFY(document);
        const auto text = QCoro::waitFor(settle(document->pageText(0)));
        QVERIFY(text.value);
        const PdfPageText &page = *text.value;
        QCOMPARE(page.text, QStringLiteral("Hello World\nSecond line"));
        // 11 units for the first line, one for the line break and 11 for the second: 23 boxes.
        // Index 5 is the blank, 11 the break and 12 the S of the second line.
        QCOMPARE(qsizetype(page.charBoxes.size()), page.text.size());
        QCOMPARE(page.pageSize, QSizeF(300, 400));

        const PdfCharBox h = page.charBoxes[0];
        QVERIFY2(near(h.left, kTextLeft, 3), qPrintable(QString::number(h.left)));
        // The glyphs stand on the baseline, 60 points below the top edge.
        QVERIFY2(near(h.bottom, 400 - kTextBaseline, 6), qPrintable(QString::number(h.bottom)));
        // With the baseline at 340 points from the bottom, the top of the H must lie below 365 and
        // more than 10 above its own bottom.
        QVERIFY(h.top > h.bottom + 10 && h.top < 400 - kTextBaseline + 25);
        // Covers indexes 1 to 10, the rest of the first line. Half a point of overlap is allowed
        // between neighbours.
        for (qsizetype i = 1; i < 11; ++i) {
            QVERIFY2(page.charBoxes[std::size_t(i)].left >= page.charBoxes[std::size_t(i - 1)].right - 0.5,
                     qPrintable(QStringLiteral("box %1 runs left to right").arg(i)));
        }
        const PdfCharBox space = page.charBoxes[5];
        QVERIFY(space.right > space.left && space.top > space.bottom);
        // The blank has no ink to measure, so its box is expected to fill the gap from the right
        // edge of the o to the left edge of the W.
        QVERIFY(near(space.left, page.charBoxes[4].right, 0.01) && near(space.right, page.charBoxes[6].left, 0.01));
        QCOMPARE(page.charBoxes[11], PdfCharBox{});
        // Heights grow upwards, so the second line has the smaller values: its S must end below
        // the bottom of the H.
        QVERIFY(page.charBoxes[12].top < h.bottom);

        const auto plain = QCoro::waitFor(settle(document->plainText(0)));
        QCOMPARE(plain.value, std::optional(page.text));
        // Served again from what the document kept.
        QCOMPARE(QCoro::waitFor(settle(document->plainText(0))).value, std::optional(page.text));

        // A page without text is a successful result with nothing in it, not an error.
        const auto empty = QCoro::waitFor(settle(document->pageText(1)));
        QVERIFY(empty.value);
        QVERIFY(empty.value->text.isEmpty());
        QVERIFY(empty.value->charBoxes.empty());
    }

    void givesColumnsOneAfterTheOther()
    {
        const QString path = m_dir.filePath(QStringLiteral("columns.pdf"));
        writeTwoColumnPdf(path);
        const auto document = openOrFail(m_engine, path);
        QVERIFY(document);
        const auto text = QCoro::waitFor(settle(document->pageText(0)));
        QVERIFY(text.value);
        QCOMPARE(text.value->text, QStringLiteral("Left one\nLeft two\nRight one\nRight two"));
        // The first R stands at index 18, after two lines of 9 units each with their breaks. Boxes
        // before it belong to the left column, later ones to the right, divided at 300 points.
        const qsizetype right = text.value->text.indexOf(u'R');
        for (qsizetype i = 0; i < text.value->text.size(); ++i) {
            const PdfCharBox box = text.value->charBoxes[std::size_t(i)];
            // A line break has a zero box, which would fail the test for the right column.
            if (text.value->text[i] == u'\n') {
                continue;
            }
            QVERIFY2(i < right ? box.right < 300 : box.left > 300, qPrintable(QStringLiteral("box %1").arg(i)));
        }
    }

    void givesBoxesOnTheTurnedPage()
    {
        const QString path = m_dir.filePath(QStringLiteral("rotated-text.pdf"));
        writeFile(path, rotatedTextPdf());
        const auto document = openOrFail(m_engine, path);
        QVERIFY(document);
        const auto text = QCoro::waitFor(settle(document->pageText(0)));
        QVERIFY(text.value);
        QCOMPARE(text.value->text, QStringLiteral("ABC"));
        // The text boxes are checked against this turned size: 200 wide and 300 high.
        QCOMPARE(text.value->pageSize, QSizeF(200, 300));
        // Turned a quarter clockwise, the line runs down the page as shown.
        const auto &boxes = text.value->charBoxes;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            QVERIFY(boxes[i].left >= 0 && boxes[i].right <= 200 && boxes[i].bottom >= 0 && boxes[i].top <= 300);
            QVERIFY(boxes[i].top > boxes[i].bottom && boxes[i].right > boxes[i].left);
            if (i > 0) {
                // Further down the page means smaller values, so each letter's top must not rise
                // above the bottom of the one before, give or take half a point.
                QVERIFY2(boxes[i].top <= boxes[i - 1].bottom + 0.5, qPrintable(QStringLiteral("box %1").arg(i)));
            }
        }
    }

    void givesBothHalvesOfAPairOneBox()
    {
        const QString path = m_dir.filePath(QStringLiteral("astral.pdf"));
        writeFile(path, astralTextPdf());
        const auto document = openOrFail(m_engine, path);
        QVERIFY(document);
        const auto text = QCoro::waitFor(settle(document->pageText(0)));
        QVERIFY(text.value);
        QCOMPARE(text.value->text, QStringLiteral("A\U0001D400B"));
        const auto &boxes = text.value->charBoxes;
        // The middle character lies beyond U+FFFF and takes two UTF-16 units, so three characters
        // need four boxes. Indexes 1 and 2 are its two halves and must carry the same box; B
        // follows at index 3.
        QCOMPARE(boxes.size(), std::size_t(4));
        QCOMPARE(boxes[1], boxes[2]);
        QVERIFY(near(boxes[1].left, 70, 1) && near(boxes[1].right, 110, 1));
        QVERIFY(boxes[0].right <= boxes[1].left + 0.5 && boxes[3].left >= boxes[2].right - 0.5);
    }

    void findsAChineseWordOnItsPages()
    {
        const QString path = m_dir.filePath(QStringLiteral("embedded-chinese.pdf"));
        writeChinesePdf(path, {QStringLiteral("春眠不觉晓，处处闻啼鸟。"), QStringLiteral("夜来风雨声，花落知多少。"),
                               QStringLiteral("处处闻啼鸟，啼鸟又一声。")});
        const auto document = openOrFail(m_engine, path);
        QVERIFY(document);
        const auto text = QCoro::waitFor(settle(document->pageText(1)));
        QVERIFY(text.value);
        QCOMPARE(text.value->text, QStringLiteral("夜来风雨声，花落知多少。"));
        // Chinese text has no blanks to part the words, so every neighbouring pair can be
        // compared, punctuation included.
        for (std::size_t i = 1; i < text.value->charBoxes.size(); ++i) {
            QVERIFY(text.value->charBoxes[i].left >= text.value->charBoxes[i - 1].right - 0.5);
        }

        QList<SearchMatchResult> hits;
        // The callback assigns the list instead of appending to it, so its last call has to bring
        // all hits found so far.
        QCoro::waitFor(PdfTextSearchService::search(
            document, [] { return false; }, [&hits](const QList<SearchMatchResult> &found) { hits = found; },
            QStringLiteral("啼鸟")));
        QStringList pages;
        for (const SearchMatchResult &hit : hits) {
            pages.append(hit.cfi);
        }
        // The word stands once on the first page, not at all on the second and twice on the third;
        // two hits on one page share the same locator.
        QCOMPARE(pages, QStringList({QStringLiteral("pdf:p=1"), QStringLiteral("pdf:p=3"), QStringLiteral("pdf:p=3")}));
        // The excerpt puts the page number before the text around the hit.
        QCOMPARE(hits[0].excerpt, QStringLiteral("第 1 页 · 春眠不觉晓，处处闻啼鸟。"));
    }

    void rendersPagesAndRegions()
    {
        const auto document = openOrFail(m_engine, m_textPdf);
        QVERIFY(document);
        const auto page = QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(0, 2))));
        QVERIFY(page.value);
        QCOMPARE(page.value->size(), QSize(600, 800));
        // The middle of the black square in points, doubled for scale 2. Image rows run downwards,
        // so kInkTop is measured from the top edge.
        const QPoint inkCentre(int((kInkLeft + kInkSize / 2) * 2), int((kInkTop + kInkSize / 2) * 2));
        QCOMPARE(qGray(page.value->pixel(inkCentre)), 0);
        // A pixel near the bottom-left corner, away from all ink, must be white; the mask drops
        // the alpha byte.
        QCOMPARE(page.value->pixel(5, 795) & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY(inkPixels(*page.value) >= 200 * 200);

        PdfRenderRequest region = PdfRenderRequest::atScale(0, 1);
        // A region is given in fractions of the page, so points are divided by the width of 300
        // and the height of 400. This one frames the black square exactly.
        region.region = PdfRect{kInkLeft / 300, kInkTop / 400, (kInkLeft + kInkSize) / 300, (kInkTop + kInkSize) / 400};
        const auto square = QCoro::waitFor(settle(document->render(region)));
        QVERIFY(square.value);
        QCOMPARE(square.value->size(), QSize(100, 100));
        // Up to 975 of the 10000 pixels may be lighter, which leaves room for soft edges.
        QVERIFY(inkPixels(*square.value) >= 95 * 95);

        // Deep zoom: the whole page would take 192 million pixels, the part asked for 400 x 400.
        PdfRenderRequest corner = PdfRenderRequest::atScale(0, 40);
        // 10 x 10 points around the square's top-left corner, 40 pixels each. Pixel (100, 100)
        // lies 2.5 points in and still outside the square, pixel (300, 300) lies 7.5 points in and
        // inside it.
        corner.region = PdfRect{(kInkLeft - 5) / 300, (kInkTop - 5) / 400, (kInkLeft + 5) / 300, (kInkTop + 5) / 400};
        const auto zoomed = QCoro::waitFor(settle(document->render(corner)));
        QVERIFY(zoomed.value);
        QCOMPARE(zoomed.value->size(), QSize(400, 400));
        QCOMPARE(qGray(zoomed.value->pixel(100, 100)), 255);
        QCOMPARE(qGray(zoomed.value->pixel(300, 300)), 0);

        // The target does not keep the page's shape: 480 of 500 gives 0.96 across, 160 of 200
        // gives 0.8 down. The image must still have exactly the size asked for, with the
        // background showing where the page draws nothing.
        PdfRenderRequest onRed = PdfRenderRequest::fitting(1, QSizeF(500, 200), QSize(480, 160));
        onRed.background = Qt::red;
        const auto stretched = QCoro::waitFor(settle(document->render(onRed)));
        QVERIFY(stretched.value);
        QCOMPARE(stretched.value->size(), QSize(480, 160));
        QCOMPARE(stretched.value->pixel(240, 80) & 0xFFFFFF, 0xFF0000u);
    }

    // The device that draws a document keeps its faces from page to page: a
    // page drawn after others looks exactly as when it is the first one drawn.
    void drawsAPageAlikeWhateverWasDrawnBefore()
    {
        const QString path = m_dir.filePath(QStringLiteral("faces.pdf"));
        writeChinesePdf(path, {QStringLiteral("春眠不觉晓，处处闻啼鸟。"), QStringLiteral("夜来风雨声，花落知多少。"),
                               QStringLiteral("处处闻啼鸟，啼鸟又一声。")});
        // Two separate documents of the same file: one draws the third page first, the other after
        // three earlier renders.
        const auto fresh = openOrFail(m_engine, path);
        const auto used = openOrFail(m_engine, path);
        QVERIFY(fresh && used);
        for (const int page : {0, 1}) {
            QVERIFY(QCoro::waitFor(settle(used->render(PdfRenderRequest::atScale(page, 1.5)))).value);
        }
        // Draws a page again at another scale, so glyphs of a second size have been in use as well
        // before the comparison.
        QVERIFY(QCoro::waitFor(settle(used->render(PdfRenderRequest::atScale(1, 0.5)))).value);
        const auto again = QCoro::waitFor(settle(used->render(PdfRenderRequest::atScale(2, 1.5))));
        const auto first = QCoro::waitFor(settle(fresh->render(PdfRenderRequest::atScale(2, 1.5))));
        QVERIFY(again.value && first.value);
        // Two blank images would also be equal, so the page must first be shown to have ink.
        QVERIFY(inkPixels(*first.value) > 500);
        QCOMPARE(*again.value, *first.value);
    }

    // A document's page texts outlive it in the text cache: a later opening of
    // the same file reads them from there, a changed file or a damaged entry
    // is read from the file again, and a search finds the same hits either way.
    void keepsPageTextsForTheNextOpening()
    {
        QTemporaryDir cacheDir;
        // An engine of its own, whose cache folder is empty at the start and can be inspected by
        // the test.
        PopplerPdfEngine engine(PopplerPdfEngine::Options{{}, std::chrono::milliseconds(8000), cacheDir.path()});
        const QString path = m_dir.filePath(QStringLiteral("cached.pdf"));
        const QStringList pages{QStringLiteral("春眠不觉晓，处处闻啼鸟。"), QStringLiteral("夜来风雨声，花落知多少。"),
                                QStringLiteral("处处闻啼鸟，啼鸟又一声。")};
        writeChinesePdf(path, pages);
        // Takes the document over and passes it on to the search, so that a document opened just
        // for one search is not kept open by the test.
        auto search = [](std::shared_ptr<PdfDocument> document) {
            QList<SearchMatchResult> hits;
            QCoro::waitFor(PdfTextSearchService::search(
                std::move(document), [] { return false; },
                [&hits](const QList<SearchMatchResult> &found) { hits = found; }, QStringLiteral("啼鸟")));
            return hits;
        };
        const QList<SearchMatchResult> found = search(openOrFail(engine, path));
        QCOMPARE(found.size(), 3);
        // All three page texts of the document go into a single file.
        QCOMPARE(QDir(cacheDir.path()).entryList(QDir::Files).size(), 1);

        // What the cache holds is what a later opening reads.
        const PdfTextCache cache(cacheDir.path());
        // The caller states the page count it expects along with the path.
        const std::optional<std::vector<QString>> stored = cache.load(path, 3);
        QVERIFY(stored);
        QCOMPARE(QStringList(stored->begin(), stored->end()), pages);
        QCOMPARE(search(openOrFail(engine, path)), found);
        // Plants a text that the PDF does not contain at this place. Reading the file would give
        // the whole first verse and three hits; 啼鸟 alone and one hit prove that the cache was
        // read.
        cache.store(path, {QStringLiteral("啼鸟"), QString(), QString()});
        const auto marked = openOrFail(engine, path);
        QVERIFY(marked);
        QCOMPARE(QCoro::waitFor(settle(marked->plainText(0))).value, std::optional(QStringLiteral("啼鸟")));
        QCOMPARE(search(marked).size(), 1);

        // There is just this one entry, so taking the first is enough.
        const QString entry = QDir(cacheDir.path()).entryInfoList(QDir::Files).first().absoluteFilePath();
        QFile damaged(entry);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Cuts the last 3 bytes. The damaged entry must be passed over without an error, and the
        // search must find all three hits in the file itself.
        QVERIFY(damaged.resize(damaged.size() - 3));
        damaged.close();
        QCOMPARE(search(openOrFail(engine, path)), found);

        // Plants the false text once more, then changes the PDF. The page count stays 3, so it
        // cannot be what gives the change away; the entry must be refused because the file is
        // another. The first page then reads as the former second one.
        cache.store(path, {QStringLiteral("啼鸟"), QString(), QString()});
        writeChinesePdf(path, {pages[1], pages[0], pages[2]});
        QVERIFY(!cache.load(path, 3));
        QCOMPARE(QCoro::waitFor(settle(openOrFail(engine, path)->plainText(0))).value, std::optional(pages[1]));
    }

    void textCacheKeepsTheNewestEntriesWithinItsSize()
    {
        QTemporaryDir cacheDir;
        // The limit of 4000 is expected to hold two entries of 800 characters each but not three,
        // so the third store drops the first entry and the fourth drops the second.
        const PdfTextCache cache(cacheDir.path(), 4000);
        const QString text(400, QLatin1Char('x'));
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            files.append(m_dir.filePath(QStringLiteral("prune-%1.pdf").arg(i)));
            // The texts are handed to the cache directly, so the file needs no real pages.
            writeFile(files.last(), QByteArray("%PDF-1.4"));
            cache.store(files.last(), {text, text});
            // Entries are ordered by their time of writing; each one here a second apart.
            QFile written(QDir(cacheDir.path()).entryInfoList(QDir::Files, QDir::Time).first().absoluteFilePath());
            QVERIFY(written.open(QIODevice::ReadWrite));
            // The times lie 10 to 7 seconds in the past. They rise with i, and an entry stored in
            // the next round is still newer than all of them.
            QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(i - 10), QFileDevice::FileModificationTime));
        }
        QVERIFY(!cache.load(files[0], 2));
        QVERIFY(!cache.load(files[1], 2));
        QVERIFY(cache.load(files[2], 2));
        QCOMPARE(cache.load(files[3], 2), std::optional(std::vector<QString>{text, text}));
        // The entry exists but holds two pages, so asking for three must find nothing.
        QVERIFY(!cache.load(files[3], 3));
        // A cache made without a folder finds nothing, even for a file that another cache knows.
        QVERIFY(!PdfTextCache().load(files[3], 2));
    }

    void turnsPagesAsTheyAreShown()
    {
        const QString path = m_dir.filePath(QStringLiteral("rotated.pdf"));
        writeFile(path, rotatedPagePdf());
        const auto document = openOrFail(m_engine, path);
        QVERIFY(document);
        // Size, like the rendered image below, is that of the page after turning, so callers need
        // not swap width and height themselves.
        QCOMPARE(QCoro::waitFor(settle(document->pageSize(0))).value, std::optional(QSizeF(200, 300)));
        const auto image = QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(0, 1))));
        QVERIFY(image.value);
        QCOMPARE(image.value->size(), QSize(200, 300));
        // Turned clockwise, the content's top-left corner is now the top-right one.
        QCOMPARE(qGray(image.value->pixel(175, 25)), 0);
        QCOMPARE(qGray(image.value->pixel(25, 25)), 255);
    }

    void pixelRectOfRequests()
    {
        const QSizeF page(300, 400);
        // 300 x 1.5 = 450 and 400 x 1.5 = 600.
        QCOMPARE(PdfRenderRequest::atScale(0, 1.5).pixelRect(page), QRect(0, 0, 450, 600));
        PdfRenderRequest part = PdfRenderRequest::atScale(0, 1);
        part.region = PdfRect{0.101, 0.5, 0.2, 1.4};
        // Rounded outwards and held to the page.
        QCOMPARE(part.pixelRect(page), QRect(30, 200, 30, 200));
        // Left and right are equal, so the width is zero. This and the unusable scales and page
        // sizes below give an empty rectangle and no exception.
        part.region = PdfRect{0.5, 0.5, 0.5, 0.6};
        QVERIFY(part.pixelRect(page).isEmpty());
        QVERIFY(PdfRenderRequest::atScale(0, 0).pixelRect(page).isEmpty());
        QVERIFY(PdfRenderRequest::atScale(0, std::nan("")).pixelRect(page).isEmpty());
        QVERIFY(PdfRenderRequest::atScale(0, 1).pixelRect(QSizeF()).isEmpty());
    }

    void readsOutlineAndChineseText()
    {
        const auto document = openOrFail(m_engine, m_chinesePdf);
        QVERIFY(document);
        QCOMPARE(document->pageCount(), 2);
        const auto outline = QCoro::waitFor(settle(document->outline()));
        QVERIFY(outline.value);
        // The nested entry is a child of the first chapter. An entry without a target page is
        // kept, with no page number, instead of being dropped.
        const std::vector<PdfOutlineItem> expected{
            {QStringLiteral("第一章"), 1, {{QStringLiteral("第一节"), 2, {}}}},
            {QStringLiteral("第二章"), 2, {}},
            {QStringLiteral("附录"), std::nullopt, {}},
        };
        QCOMPARE(*outline.value, expected);

        const auto text = QCoro::waitFor(settle(document->pageText(0)));
        QVERIFY(text.value);
        QCOMPARE(text.value->text, QStringLiteral("中文"));
        QVERIFY(text.value->charBoxes[0].right <= text.value->charBoxes[1].left + 1e-6);

        // SimSun is not embedded: the machine's fontconfig supplies a CJK face.
        const auto image = QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(0, 2))));
        QVERIFY(image.value);
        QVERIFY(inkPixels(*image.value) > 500);
    }

    void refusesWhatItCannotOpen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        QTest::addColumn<PdfError::Kind>("kind");

        // Begins like a zip archive. Content of the wrong kind, a bare PDF header and an empty
        // file all count as damaged, since the file is there but holds no document.
        QTest::newRow("not a pdf") << QByteArray("PK\x03\x04 not a pdf at all") << QString() << PdfError::Kind::damaged;
        QTest::newRow("header and garbage") << QByteArray("%PDF-1.7\n\x01\x02 garbage without objects\n%%EOF")
                                            << QString() << PdfError::Kind::damaged;
        QTest::newRow("empty file") << QByteArray() << QString() << PdfError::Kind::damaged;
        // No password and a wrong one are told apart, so that a caller can ask for the first time
        // or report a failed try.
        QTest::newRow("password missing") << encryptedPdf("secret") << QString() << PdfError::Kind::passwordRequired;
        QTest::newRow("wrong password") << encryptedPdf("secret") << QStringLiteral("guess")
                                        << PdfError::Kind::wrongPassword;
    }

    void refusesWhatItCannotOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(PdfError::Kind, kind);
        const QString path = m_dir.filePath(QStringLiteral("refused.pdf"));
        // Each row overwrites the same file.
        writeFile(path, content);
        const auto opened = QCoro::waitFor(settle(m_engine.open(path, password)));
        QVERIFY(!opened.value);
        QCOMPARE(opened.error, std::optional<PdfError::Kind>(kind));
        // Each kind in the table must also have a text that can be shown.
        QVERIFY(!PdfError(kind).message().isEmpty());
    }

    void opensWithTheRightPasswordOrAMissingFileFails()
    {
        const QString path = m_dir.filePath(QStringLiteral("locked.pdf"));
        writeFile(path, encryptedPdf("secret"));
        const auto unlocked = QCoro::waitFor(settle(m_engine.open(path, QStringLiteral("secret"))));
        QVERIFY(unlocked.value);
        QCOMPARE((*unlocked.value)->pageCount(), 1);

        const auto missing = QCoro::waitFor(settle(m_engine.open(m_dir.filePath(QStringLiteral("none.pdf")))));
        QCOMPARE(missing.error, std::optional(PdfError::Kind::fileMissing));
        // A folder exists but is no file to read, and is reported just like a missing one.
        const auto folder = QCoro::waitFor(settle(m_engine.open(m_dir.path())));
        QCOMPARE(folder.error, std::optional(PdfError::Kind::fileMissing));
    }

    void refusesBadRequests()
    {
        const auto document = openOrFail(m_engine, m_textPdf);
        QVERIFY(document);
        // Index 2 is just past the two pages. A wrong page and an unusable scale are reported as
        // different errors.
        QCOMPARE(QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(2, 1)))).error,
                 std::optional(PdfError::Kind::pageOutOfRange));
        // Scale 0 makes the pixel rectangle empty. For drawing this is an error, although
        // pixelRect itself accepts it.
        QCOMPARE(QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(0, 0)))).error,
                 std::optional(PdfError::Kind::invalidRequest));
        // 300 x 400 points at 100 pixels per point would need gigabytes.
        QCOMPARE(QCoro::waitFor(settle(document->render(PdfRenderRequest::atScale(0, 100)))).error,
                 std::optional(PdfError::Kind::invalidRequest));
        QCOMPARE(QCoro::waitFor(settle(document->pageText(-1))).error, std::optional(PdfError::Kind::pageOutOfRange));
        // The worker goes on after a failed request.
        QVERIFY(QCoro::waitFor(settle(document->pageText(0))).value);
    }

    void closingFailsQueuedRequests()
    {
        auto document = openOrFail(m_engine, m_textPdf);
        QVERIFY(document);
        // At scale 12 the page has 3600 x 4800 pixels, about 17 million, so the first render keeps
        // the worker busy while the other two requests wait behind it.
        auto first = settle(document->render(PdfRenderRequest::atScale(0, 12)));
        auto second = settle(document->render(PdfRenderRequest::atScale(0, 12)));
        auto text = settle(document->pageText(0));
        // Lets go of the test's reference while the requests are still open; from here on they
        // have to end by themselves.
        document.reset();
        const auto firstDone = QCoro::waitFor(std::move(first));
        // The first request may already have been running when the document was closed, so both a
        // finished image and the closed error are right. The two behind it must fail, and none may
        // leave its caller waiting.
        QVERIFY(firstDone.value || firstDone.error == PdfError::Kind::closed);
        QCOMPARE(QCoro::waitFor(std::move(second)).error, std::optional(PdfError::Kind::closed));
        QCOMPARE(QCoro::waitFor(std::move(text)).error, std::optional(PdfError::Kind::closed));
    }
};

WRENLY_TEST(PdfEngineTest)
#include "pdf_engine_test.moc"
