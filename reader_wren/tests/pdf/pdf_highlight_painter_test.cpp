/*
 * Checks what the highlight painter leaves on a white 200-pixel image. A test builds highlights
 * from page fractions, paints them and samples single pixels inside and outside the expected
 * boxes. The expected blends are mixed by QPainter itself on one pixel and compared with a small
 * tolerance, while untouched places must be exactly white. Two further tests look at the wave
 * geometry and at when a repaint is due, without painting.
 */
#include "test_registry.h"

#include "features/reader/pdf_highlight_painter.h"

#include <QImage>
#include <QPainter>

using namespace wren;

namespace {

constexpr int kSide = 200;

Highlight highlight(HighlightType type, HighlightColor color, const QString &cfiRange,
                    HighlightOrigin origin = HighlightOrigin::manual)
{
    Highlight made;
    made.id = QStringLiteral("hl-1");
    made.cfiRange = cfiRange;
    made.type = type;
    made.color = color;
    made.origin = origin;
    return made;
}

QImage white()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The page size is apart from the image size, so a test can pass a page without area and still
// compare a full image with white().
QImage painted(const PdfHighlightPainter &painter, QSizeF size = QSizeF(kSide, kSide))
{
    QImage image = white();
    QPainter canvas(&image);
    painter.paint(canvas, size);
    canvas.end();
    return image;
}

// White with the given fills laid on top, one after the other.
QRgb layered(std::initializer_list<QColor> fills)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    for (const QColor &fill : fills) {
        canvas.fillRect(QRect(0, 0, 1, 1), fill);
    }
    canvas.end();
    return image.pixel(0, 0);
}

// Allows two steps a channel for rounding in the blending, and ignores alpha.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// At 28 % over white, a channel that is 0 in the full colour ends up near 184.
QColor marker(HighlightColor color)
{
    QColor fill = highlightDisplayColor(color);
    fill.setAlphaF(0.28);
    return fill;
}

// The numbers are left, top, right and bottom as fractions of the page. On 200 pixels the first
// box spans x 20 to 180 and y 20 to 40, the second x 20 to 100 and y 60 to 80.
const QString kTwoLines = QStringLiteral("pdf:p=1&r=0.1,0.1,0.9,0.2;0.1,0.3,0.5,0.4");

} // namespace

class PdfHighlightPainterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markerFillsEachLineBox()
    {
        const QImage image = painted(
            PdfHighlightPainter({highlight(HighlightType::marker, HighlightColor::yellow, kTwoLines)}, {}));
        const QRgb tinted = layered({marker(HighlightColor::yellow)});
        // The first two samples lie inside the boxes. The others lie between the lines and to the
        // right of the shorter one, where filling a common bounding box would show.
        QVERIFY(near(image.pixel(100, 30), tinted));
        QVERIFY(near(image.pixel(60, 70), tinted));
        QCOMPARE(image.pixel(100, 50), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(150, 70), qRgb(255, 255, 255));
    }

    void straightUnderlinesOnePixelBelowEachLine()
    {
        const QImage image = painted(
            PdfHighlightPainter({highlight(HighlightType::straight, HighlightColor::red, kTwoLines)}, {}));
        const QRgb red = highlightDisplayColor(HighlightColor::red).rgb();
        // The boxes end at y 40 and 80, so the lines are expected in rows 41 and 81. The white
        // samples rule out a fill, a thick line and an underline longer than its box.
        QVERIFY(near(image.pixel(100, 41), red));
        QVERIFY(near(image.pixel(60, 81), red));
        QCOMPARE(image.pixel(100, 30), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(100, 45), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(150, 81), qRgb(255, 255, 255));
    }

    void wavyRunsBelowTheLine()
    {
        const QImage image = painted(
            PdfHighlightPainter({highlight(HighlightType::wavy, HighlightColor::blue, kTwoLines)}, {}));
        int inked = 0;
        for (int x = 20; x < 180; ++x) {
            for (int y = 38; y < 46; ++y) {
                inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        // The scan covers 160 columns, so a flat line one pixel thick could reach 160 at most;
        // only a line that spreads over more rows passes.
        QVERIFY(inked > 160);
        QCOMPARE(image.pixel(100, 30), qRgb(255, 255, 255));
    }

    void wavesBendEveryThreePixels()
    {
        using Segment = PdfHighlightPainter::WaveSegment;
        const auto segments = PdfHighlightPainter::waveSegments(QRectF(QPointF(10, 20), QPointF(20, 30)));
        const double y = 31.5;
        // The wave runs 1.5 below the bottom edge at 30 and bends by 1.6, up first and then down
        // in turn. A width of 10 holds three full steps of 3, and the last is cut to 1 with its
        // middle point at 19.5.
        const std::vector<Segment> expected{
            {QPointF(10, y), QPointF(11.5, y - 1.6), QPointF(13, y)},
            {QPointF(13, y), QPointF(14.5, y + 1.6), QPointF(16, y)},
            {QPointF(16, y), QPointF(17.5, y - 1.6), QPointF(19, y)},
            {QPointF(19, y), QPointF(19.5, y + 1.6), QPointF(20, y)},
        };
        QCOMPARE(segments, expected);
        QVERIFY(PdfHighlightPainter::waveSegments(QRectF(QPointF(10, 20), QPointF(10, 30))).empty());
    }

    void pageThoughtsAndPageFormsDrawNothing()
    {
        const QList<Highlight> nothingToDraw{
            highlight(HighlightType::marker, HighlightColor::green, kTwoLines, HighlightOrigin::chapter),
            highlight(HighlightType::marker, HighlightColor::green, QStringLiteral("pdf:p=1")),
        };
        QCOMPARE(painted(PdfHighlightPainter(nothingToDraw, {})), white());

        // One drawable highlight after the two skipped ones shows that skipping does not end the
        // loop.
        QList<Highlight> withOne = nothingToDraw;
        withOne.append(highlight(HighlightType::marker, HighlightColor::purple, kTwoLines));
        QVERIFY(near(painted(PdfHighlightPainter(withOne, {})).pixel(100, 30), layered({marker(HighlightColor::purple)})));
    }

    void selectionLiesAboveHighlights()
    {
        const QImage image = painted(
            PdfHighlightPainter({highlight(HighlightType::marker, HighlightColor::yellow, kTwoLines)},
                                {PdfRect{0.1, 0.1, 0.9, 0.2}}));
        const QColor selection = QColor::fromRgba(PdfHighlightPainter::kSelectionColor);
        const QRgb above = layered({marker(HighlightColor::yellow), selection});
        const QRgb below = layered({selection, marker(HighlightColor::yellow)});
        // If both orders looked alike within the tolerance, the next check would prove nothing
        // about the order.
        QVERIFY(!near(above, below));
        QVERIFY(near(image.pixel(100, 30), above));
        QVERIFY(near(image.pixel(60, 70), layered({marker(HighlightColor::yellow)})));
    }

    void drawsIntoTheGivenPageRect()
    {
        QImage image = white();
        QPainter canvas(&image);
        // Half of a 100-pixel page at (100, 100) covers 100 to 150 both ways. The sample at 175 is
        // on the page but outside the selection, the one at 50 off the page.
        PdfHighlightPainter::drawHighlightsOnRect(canvas, {}, QRectF(100, 100, 100, 100), {PdfRect{0, 0, 0.5, 0.5}});
        canvas.end();
        const QRgb selected = layered({QColor::fromRgba(PdfHighlightPainter::kSelectionColor)});
        QVERIFY(near(image.pixel(125, 125), selected));
        QCOMPARE(image.pixel(50, 50), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(175, 175), qRgb(255, 255, 255));
    }

    void aSizeWithoutAreaDrawsNothing()
    {
        const PdfHighlightPainter painter({highlight(HighlightType::marker, HighlightColor::red, kTwoLines)},
                                          {PdfRect{0, 0, 1, 1}});
        QCOMPARE(painted(painter, QSizeF(0, 300)), white());
    }

    void repaintsForNewListsOnly()
    {
        const QList<Highlight> highlights{highlight(HighlightType::marker, HighlightColor::red, kTwoLines)};
        const QList<PdfRect> selection{PdfRect{0, 0, 1, 1}};
        const PdfHighlightPainter old(highlights, selection);
        QVERIFY(!PdfHighlightPainter(highlights, selection).shouldRepaint(old));
        // Equal content in a newly built list still calls for a repaint, while copies of the same
        // list, which share their data in Qt, do not. The last check holds the selection to the
        // same rule.
        const QList<Highlight> equalButNew{highlight(HighlightType::marker, HighlightColor::red, kTwoLines)};
        QVERIFY(PdfHighlightPainter(equalButNew, selection).shouldRepaint(old));
        QVERIFY(PdfHighlightPainter(highlights, QList<PdfRect>{PdfRect{0, 0, 1, 1}}).shouldRepaint(old));
    }
};

WRENLY_TEST(PdfHighlightPainterTest)
#include "pdf_highlight_painter_test.moc"
