/*
 * Checks the pure calculations behind the PDF page view, without a window: PdfPageLayout for
 * enlargement, page position and handle boxes, and PdfSkinFilter for colours. Crops and text lines
 * come in as fractions of the page, and the results are in view units.
 */
#include "test_registry.h"

#include "features/reader/pdf_screen/pdf_page_layout.h"
#include "features/reader/pdf_screen/pdf_skin_filter.h"

using namespace wren;

// The cropped view's enlargement, where taps land, and the selection handles.
class PdfPageLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cropScale_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        // The scale follows the width: 1 / 0.95 is about 1.05.
        QTest::newRow("slightly narrower") << 0.95 << 0.90 << 1 / 0.95;
        // 1 / 0.4 would be 2.5, which is cut to the largest scale, 1.85.
        QTest::newRow("capped") << 0.4 << 0.9 << 1.85;
        // The width is that of the first row, but the height is almost full as well, so the page
        // is not enlarged at all.
        QTest::newRow("hardly helps") << 0.95 << 0.96 << 1.0;
    }

    void cropScale()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        const PdfRect crop{0.05, 0.02, 0.05 + width, 0.02 + height};
        QCOMPARE(PdfPageLayout::cropFor(crop).scale, scale);
    }

    void theCropCentreKeepsItsPlace()
    {
        // Content on the right half of the page: the page grows leftwards out of view.
        const PdfRect crop{0.5, 0.0, 1.0, 1.0};
        // Half the width would ask for a scale of 2, cut to 1.85, so the page is 740 wide. Its
        // point at 0.75 must stay at 300, which puts the left edge at 300 - 555 = -255.
        const QRectF page = PdfPageLayout::croppedPageRect(crop, QSizeF(400, 600));
        QCOMPARE(page.width(), 400 * 1.85);
        // The point of the page at the crop's centre is drawn where it was.
        const QPointF anchor(0.75, 0.5);
        const QPointF shown(page.left() + anchor.x() * page.width(), page.top() + anchor.y() * page.height());
        QCOMPARE(shown, QPointF(0.75 * 400, 0.5 * 600));
        QCOMPARE(PdfPageLayout::croppedPageRect(std::nullopt, QSizeF(400, 600)), QRectF(0, 0, 400, 600));
    }

    void handles_data()
    {
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("stem");
        // The stem is as long as the line is high, but held between 12 and 36.
        QTest::newRow("thin line") << 5.0 << 12.0;
        QTest::newRow("tall line") << 50.0 << 36.0;
        QTest::newRow("in between") << 20.0 << 20.0;
    }

    void handles()
    {
        QFETCH(double, lineHeight);
        QFETCH(double, stem);
        const double H = 1000;
        // The line is given in fractions of a page of 500 by 1000, so the height in pixels is
        // divided first.
        const QRectF line(QPointF(0.1, 0.3), QPointF(0.6, 0.3 + lineHeight / H));
        const QRectF start = PdfPageLayout::handleBox(true, line, 500, H);
        const QRectF end = PdfPageLayout::handleBox(false, line, 500, H);
        // The box adds 22 to the stem. For a line from 300 to 320, the start handle reaches up
        // from its bottom, 278 to 320, and the end handle down from its top, 300 to 342.
        QCOMPARE(start.height(), stem + 22);
        QCOMPARE(start.center().x(), 0.1 * 500);
        QCOMPARE(start.bottom(), line.bottom() * H);
        QCOMPARE(end.center().x(), 0.6 * 500);
        QCOMPARE(end.top(), line.top() * H);
    }
};

// The skins' colour maps on a rendered page.
class PdfSkinFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsPaperAndInk()
    {
        QImage page(2, 1, QImage::Format_ARGB32);
        page.setPixel(0, 0, qRgb(255, 255, 255));
        page.setPixel(1, 0, qRgb(0, 0, 0));

        const QImage night = PdfSkinFilter::apply(page, ReaderSkin::byId(QStringLiteral("night")));
        // Night swaps light and dark, but stops short of pure black and white.
        QCOMPARE(night.pixel(0, 0), qRgb(16, 16, 16));
        QCOMPARE(night.pixel(1, 0), qRgb(215, 215, 215));

        QCOMPARE(PdfSkinFilter::apply(page, ReaderSkin::byId(QStringLiteral("day"))).pixel(0, 0), qRgb(255, 255, 255));

        const ReaderSkin rice = ReaderSkin::byId(QStringLiteral("rice"));
        const QImage tinted = PdfSkinFilter::apply(page, rice);
        // White paper takes the skin's own background, while black ink stays black.
        QCOMPARE(tinted.pixel(0, 0), rice.background.rgb());
        QCOMPARE(tinted.pixel(1, 0), qRgb(0, 0, 0));
    }
};

WRENLY_TEST(PdfPageLayoutTest)
WRENLY_TEST(PdfSkinFilterTest)

#include "pdf_page_view_test.moc"
