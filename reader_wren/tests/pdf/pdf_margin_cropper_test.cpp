/*
 * Checks how the crop that hides PDF page margins is found: sample pages are picked, a small
 * render size is worked out, the ink in each render is boxed, the boxes are joined, and the result
 * is accepted or given up for the full page. The first slots test these steps singly with plain
 * numbers and pixel buffers. The last three run the whole detection on a fake document and look at
 * its render requests. Answers are remembered by path, so each of those tests starts from a
 * document of its own.
 */
#include "test_registry.h"
#include "pdf_test_metatypes.h"

#include "fake_pdf_document.h"

#include "features/reader/pdf_margin_cropper.h"

#include <QCoro/QCoroTask>
#include <QPainter>

#include <cmath>
#include <optional>

using namespace wren;
using namespace wren::testing;

// Test columns of these types need a metatype. The macro specialises a Qt template, so it stands
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<wren::PdfRect>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The default eps suits results of plain arithmetic; boxes measured from rendered pixels need a
// wider one. A NaN fails the strict comparison, so it can't pass as equal.
bool sameRect(const PdfRect &a, const PdfRect &b, double eps = 1e-9)
{
    return std::abs(a.left - b.left) < eps && std::abs(a.top - b.top) < eps && std::abs(a.right - b.right) < eps
           && std::abs(a.bottom - b.bottom) < eps;
}

QString describe(const PdfRect &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// A w x h image, 4 bytes a pixel, white but for a black block over the given fractions.
std::vector<uchar> pixelsWithBlock(int w, int h, PdfRect block, uchar ink = 0)
{
    // Starts as 255 in all four bytes, and the loop leaves the fourth at 255. Fractions are cut to
    // whole pixels and the far edge is excluded: 0.1 to 0.9 of 100 marks pixels 10 to 89.
    std::vector<uchar> pixels(std::size_t(w) * std::size_t(h) * 4, 255);
    for (int y = int(block.top * h); y < int(block.bottom * h); ++y) {
        for (int x = int(block.left * w); x < int(block.right * w); ++x) {
            uchar *p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = ink;
        }
    }
    return pixels;
}

// Paints the block (fractions of the page) black on every rendered page.
std::function<void(QImage &, int)> inkOver(PdfRect block)
{
    // The block is captured by value because the function is stored in a document and runs after
    // inkOver has returned.
    return [block](QImage &image, int) {
        QPainter painter(&image);
        painter.fillRect(QRectF(QPointF(block.left * image.width(), block.top * image.height()),
                                QPointF(block.right * image.width(), block.bottom * image.height())),
                         Qt::black);
    };
}

// Waits for the coroutine to finish, so the tests can read the recorded renders straight after the
// call.
PdfRect detect(const std::shared_ptr<FakePdfDocument> &document, int currentPage)
{
    return QCoro::waitFor(PdfMarginCropper::detectForDocument(document, currentPage));
}

int documents = 0;

// Each document its own path: the cropper remembers answers per file for the whole process.
std::shared_ptr<FakePdfDocument> freshDocument(int pages)
{
    return std::make_shared<FakePdfDocument>(QStringLiteral("/books/crop-%1.pdf").arg(++documents), pages);
}

} // namespace

class PdfMarginCropperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesSamplePages_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<std::vector<int>>("pages");

        QTest::newRow("one page") << 1 << 1 << std::vector<int>{1};
        // The current page comes first, then pages spread over the document. The order matters,
        // since the pages are rendered in it.
        QTest::newRow("halves round away from zero") << 10 << 3 << std::vector<int>{3, 2, 5, 8};
        // Page 5 is also one of the spread pages 2, 5, 8. It is kept once, in its first place.
        QTest::newRow("current page repeated later") << 10 << 5 << std::vector<int>{5, 2, 8};
        // 11 lies past the last page and is left out, as 0 is in the next row; neither is pulled
        // into range.
        QTest::newRow("current page outside") << 10 << 11 << std::vector<int>{2, 5, 8};
        QTest::newRow("no current page") << 10 << 0 << std::vector<int>{2, 5, 8};
        QTest::newRow("two pages") << 2 << 2 << std::vector<int>{2, 1};
        QTest::newRow("no pages") << 0 << 1 << std::vector<int>{};
    }

    void choosesSamplePages()
    {
        QFETCH(int, pageCount);
        QFETCH(int, currentPage);
        QFETCH(std::vector<int>, pages);
        QCOMPARE(PdfMarginCropper::samplePages(pageCount, currentPage), pages);
    }

    void sizesTheRender_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("pixels");
        // The width is fixed at 180 and the height follows the page shape: 180 * 400 / 800 = 90.
        QTest::newRow("landscape") << QSizeF(800, 400) << QSize(180, 90);
        // The shape would ask for 1800 rows, which is capped at 360. In the next row it asks for
        // 1.8, which is raised to 64.
        QTest::newRow("very long") << QSizeF(100, 1000) << QSize(180, 360);
        QTest::newRow("very wide") << QSizeF(1000, 10) << QSize(180, 64);
        // Sizes below one unit still keep their shape: 180 * 0.7 / 0.5 = 252.
        QTest::newRow("tiny") << QSizeF(0.5, 0.7) << QSize(180, 252);
        // A page without a usable size gives an invalid QSize, which tells the caller not to
        // render.
        QTest::newRow("no width") << QSizeF(0, 100) << QSize();
        QTest::newRow("not a number") << QSizeF(std::nan(""), 100) << QSize();
    }

    void sizesTheRender()
    {
        QFETCH(QSizeF, page);
        QFETCH(QSize, pixels);
        QCOMPARE(PdfMarginCropper::renderSize(page), pixels);
    }

    void findsTheContentBox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<PdfRect>("block");
        QTest::addColumn<int>("ink");
        QTest::addColumn<std::optional<PdfRect>>("expected");

        // The ink box grows by 0.025 on each side: 0.1 becomes 0.075 and 0.9 becomes 0.925.
        QTest::newRow("text block") << 100 << 100 << PdfRect{0.1, 0.05, 0.9, 0.95} << 0
                                    << std::optional(PdfRect{0.075, 0.025, 0.925, 0.975});
        // 0.01 - 0.025 would be negative, so the grown box is clamped to the page.
        QTest::newRow("print near the edges") << 100 << 100 << PdfRect{0.01, 0.01, 0.99, 0.99} << 0
                                              << std::optional(PdfRect{0, 0, 1, 1});
        // 242 still counts as paper. One channel at 241, as in the next row, is enough for ink.
        QTest::newRow("light grey is paper") << 100 << 100 << PdfRect{0.1, 0.1, 0.9, 0.9} << 242
                                             << std::optional<PdfRect>();
        QTest::newRow("one channel at 241 is ink") << 100 << 100 << PdfRect{0.5, 0.5, 0.6, 0.6} << 241
                                                   << std::optional(PdfRect{0.475, 0.475, 0.625, 0.625});
        QTest::newRow("blank") << 100 << 100 << PdfRect{} << 0 << std::optional<PdfRect>();
        QTest::newRow("no size") << 0 << 100 << PdfRect{} << 0 << std::optional<PdfRect>();
    }

    void findsTheContentBox()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(PdfRect, block);
        QFETCH(int, ink);
        QFETCH(std::optional<PdfRect>, expected);
        // At width 0 the buffer is still made one pixel wide, so the refusal comes from the size
        // and not from an empty buffer.
        std::vector<uchar> pixels = pixelsWithBlock(std::max(width, 1), height, block, uchar(ink));
        if (ink == 241) {
            // Only the green channel is below the paper level.
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                if (pixels[i] == 241) {
                    pixels[i] = pixels[i + 2] = 255;
                }
            }
        }
        const auto box = PdfMarginCropper::computeNormalizedContentBounds(pixels, width, height);
        // Comparing presence first makes it valid to read *expected below: a mismatch has already
        // ended the test.
        QCOMPARE(box.has_value(), expected.has_value());
        if (box) {
            QVERIFY2(sameRect(*box, *expected), qPrintable(describe(*box)));
        }
    }

    void refusesAShortBuffer()
    {
        const std::vector<uchar> pixels = pixelsWithBlock(10, 10, PdfRect{0.2, 0.2, 0.8, 0.8});
        QVERIFY(PdfMarginCropper::computeNormalizedContentBounds(pixels, 10, 10));
        // 10 x 10 pixels need 400 bytes. With 399 the function must refuse instead of reading past
        // the end.
        QVERIFY(!PdfMarginCropper::computeNormalizedContentBounds(std::span(pixels).first(pixels.size() - 1), 10, 10));
    }

    void keepsTheFullPageWhenCroppingWouldNotHelp_data()
    {
        QTest::addColumn<std::optional<PdfRect>>("joined");
        QTest::addColumn<PdfRect>("crop");
        QTest::newRow("nothing found") << std::optional<PdfRect>() << PdfMarginCropper::kFullPage;
        // Both sides cover 0.95 of the page, so a crop would gain next to nothing.
        QTest::newRow("almost the whole page") << std::optional(PdfRect{0.02, 0.03, 0.97, 0.98})
                                               << PdfMarginCropper::kFullPage;
        QTest::newRow("narrower than 0.45") << std::optional(PdfRect{0.35, 0.35, 0.65, 0.65})
                                            << PdfMarginCropper::kFullPage;
        // The width of 0.8 is fine, but the height is 0.3. One side that is too small is enough to
        // drop the crop.
        QTest::newRow("lower than 0.35") << std::optional(PdfRect{0.1, 0.4, 0.9, 0.7}) << PdfMarginCropper::kFullPage;
        // The height is 0.95 as in the second row, but the width is 0.85, so gaining on one side
        // is enough to keep the crop.
        QTest::newRow("wide margins only across") << std::optional(PdfRect{0.075, 0.025, 0.925, 0.975})
                                                  << PdfRect{0.075, 0.025, 0.925, 0.975};
    }

    void keepsTheFullPageWhenCroppingWouldNotHelp()
    {
        QFETCH(std::optional<PdfRect>, joined);
        QFETCH(PdfRect, crop);
        QVERIFY(sameRect(PdfMarginCropper::finalize(joined), crop));
    }

    void joinsTheSamplePagesAndRemembersTheAnswer()
    {
        auto document = freshDocument(10);
        document->sizes = std::vector<QSizeF>(10, QSizeF(600, 800));
        // The painter gets a zero-based index, so 7 stands for page 8.
        document->painter = [](QImage &image, int page) {
            // Page 8 prints further right than the others.
            inkOver(PdfRect{0.2, 0.1, page == 7 ? 0.9 : 0.7, 0.8})(image, page);
        };
        const PdfRect crop = detect(document, 3);
        // The joined ink spans 0.2 to 0.9 across and 0.1 to 0.8 down, then grows by 0.025. The
        // tolerance of 0.01 covers whole-pixel edges, as one pixel of 180 is about 0.0056.
        QVERIFY2(sameRect(crop, PdfRect{0.175, 0.075, 0.925, 0.825}, 0.01), qPrintable(describe(crop)));
        std::vector<int> rendered;
        for (const PdfRenderRequest &request : document->renders) {
            rendered.push_back(request.pageIndex + 1);
            QCOMPARE(request.pixelRect(QSizeF(600, 800)).size(), QSize(180, 240));
            QCOMPARE(request.background, QColor(Qt::white));
        }
        QCOMPARE(rendered, (std::vector<int>{3, 2, 5, 8}));

        // Page 9 would change the samples, yet the remembered crop comes back and the count stays
        // at four renders.
        QVERIFY(sameRect(detect(document, 9), crop));
        QCOMPARE(document->renders.size(), std::size_t(4));
    }

    void blankPagesKeepTheFullPage()
    {
        auto document = freshDocument(3);
        QVERIFY(sameRect(detect(document, 1), PdfMarginCropper::kFullPage));
        const std::size_t renders = document->renders.size();
        // Finding no ink is an answer too and is remembered, so the second call renders nothing.
        QVERIFY(sameRect(detect(document, 1), PdfMarginCropper::kFullPage));
        QCOMPARE(document->renders.size(), renders);

        QVERIFY(sameRect(detect(freshDocument(0), 1), PdfMarginCropper::kFullPage));
    }

    void aPageThatCannotBeRenderedKeepsTheFullPage()
    {
        auto document = freshDocument(10);
        document->painter = inkOver(PdfRect{0.2, 0.1, 0.7, 0.8});
        // Index 4 is page 5, one of the samples 3, 2, 5, 8. A single failed sample gives up the
        // crop, though the other pages have ink.
        document->failingPages = {4};
        QVERIFY(sameRect(detect(document, 3), PdfMarginCropper::kFullPage));
        // Not remembered: once the page renders, the crop is found.
        document->failingPages.clear();
        QVERIFY(!sameRect(detect(document, 3), PdfMarginCropper::kFullPage));

        auto sizeless = freshDocument(1);
        sizeless->sizes = {QSizeF(0, 800)};
        sizeless->painter = inkOver(PdfRect{0.2, 0.1, 0.7, 0.8});
        QVERIFY(sameRect(detect(sizeless, 1), PdfMarginCropper::kFullPage));
        // A page of zero width has no render size, so no render may be requested at all.
        QVERIFY(sizeless->renders.empty());
    }
};

WRENLY_TEST(PdfMarginCropperTest)
#include "pdf_margin_cropper_test.moc"
