/*
 * Draws highlights and the selection by mapping normalised line boxes to canvas coordinates.
 * paint() handles a page that starts at the canvas origin and passes on to drawHighlightsOnRect(),
 * which reads each highlight's boxes from its position string, draws them by type and then fills
 * the selection. The canvas is saved before and restored after, so the caller's pen, brush and
 * hints survive.
 */
#include "pdf_highlight_painter.h"

#include "features/reader/pdf_locator.h"

#include <QPainter>

#include <algorithm>

namespace wren {

namespace {

// The lengths here are in canvas units and are not multiplied by the page size, so strokes and
// corners stay the same when the page is drawn larger.
constexpr double kCornerRadius = 2;
constexpr double kMarkerOpacity = 0.28;
constexpr double kUnderlineOffset = 1;
constexpr double kUnderlineWidth = 2;
constexpr double kWaveOffset = 1.5;
constexpr double kWaveWidth = 1.6;
constexpr double kWaveStep = 3;
constexpr double kWaveHeight = 1.6;

// A left edge of 0.25 on a page drawn at x = 100 and 800 wide lands at 300.
QRectF mapToPage(const PdfRect &rect, const QRectF &pageRect)
{
    return QRectF(QPointF(pageRect.left() + rect.left * pageRect.width(), pageRect.top() + rect.top * pageRect.height()),
                  QPointF(pageRect.left() + rect.right * pageRect.width(),
                          pageRect.top() + rect.bottom * pageRect.height()));
}

QPen strokePen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void drawLineBox(QPainter &canvas, const QRectF &box, HighlightType type, const QColor &color)
{
    switch (type) {
    case HighlightType::marker: {
        QColor fill = color;
        // This replaces any alpha the colour already had, so the page text shows through each
        // marker equally.
        fill.setAlphaF(kMarkerOpacity);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(fill);
        canvas.drawRoundedRect(box, kCornerRadius, kCornerRadius);
        break;
    }
    case HighlightType::straight: {
        // The offset is half the pen width, so for a box ending at 50 the line covers 50 to 52 and
        // just touches the box.
        const double y = box.bottom() + kUnderlineOffset;
        canvas.setPen(strokePen(color, kUnderlineWidth));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        break;
    }
    case HighlightType::wavy: {
        const auto segments = PdfHighlightPainter::waveSegments(box);
        // front() below needs at least one segment, and a box without width has none.
        if (segments.empty()) {
            break;
        }
        // Each segment starts where the one before it ended, so the path needs the first `from`
        // and after that only control and end points.
        QPainterPath path(segments.front().from);
        for (const auto &segment : segments) {
            path.quadTo(segment.control, segment.to);
        }
        canvas.setPen(strokePen(color, kWaveWidth));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
        break;
    }
    }
}

} // namespace

PdfHighlightPainter::PdfHighlightPainter(QList<Highlight> highlights, QList<PdfRect> selectionRects)
    : m_highlights(std::move(highlights))
    , m_selectionRects(std::move(selectionRects))
{
}

void PdfHighlightPainter::paint(QPainter &canvas, QSizeF size) const
{
    // Written as negated comparisons so that a NaN side is turned away too.
    if (!(size.width() > 0) || !(size.height() > 0)) {
        return;
    }
    drawHighlightsOnRect(canvas, m_highlights, QRectF(QPointF(0, 0), size), m_selectionRects);
}

void PdfHighlightPainter::drawHighlightsOnRect(QPainter &canvas, const QList<Highlight> &highlights, QRectF pageRect,
                                               const QList<PdfRect> &selectionRects)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    for (const Highlight &highlight : highlights) {
        // A page thought stands for the whole page and has no line boxes to draw.
        if (highlight.origin == HighlightOrigin::chapter) {
            continue;
        }
        const QColor color = highlightDisplayColor(highlight.color);
        // Text that is not a highlight position yields no boxes, so such a highlight draws
        // nothing.
        for (const PdfRect &rect : PdfLocator::parseRects(highlight.cfiRange)) {
            drawLineBox(canvas, mapToPage(rect, pageRect), highlight.type, color);
        }
    }
    // The last highlight may have left a pen set, which would outline the selection.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(kSelectionColor));
    for (const PdfRect &rect : selectionRects) {
        canvas.drawRoundedRect(mapToPage(rect, pageRect), kCornerRadius, kCornerRadius);
    }
    canvas.restore();
}

bool PdfHighlightPainter::shouldRepaint(const PdfHighlightPainter &old) const
{
    return !(m_highlights.isSharedWith(old.m_highlights) && m_selectionRects.isSharedWith(old.m_selectionRects));
}

// A box from 0 to 7 gives bends 0–3, 3–6 and 6–7, going up, down, up; the last is cut short at the
// right edge.
std::vector<PdfHighlightPainter::WaveSegment> PdfHighlightPainter::waveSegments(const QRectF &mapped)
{
    std::vector<WaveSegment> segments;
    const double y = mapped.bottom() + kWaveOffset;
    const double right = mapped.right();
    bool up = true;
    for (double x = mapped.left(); x < right;) {
        const double next = std::min(x + kWaveStep, right);
        // At coordinates so large that a step no longer moves, there is no wave to draw.
        if (!(next > x)) {
            break;
        }
        // Canvas y grows downwards, so up is negative. A quadratic curve reaches half way to its
        // control point, so the 1.6 here shows as a wave 0.8 high.
        const double bend = up ? -kWaveHeight : kWaveHeight;
        segments.push_back(WaveSegment{QPointF(x, y), QPointF((x + next) / 2, y + bend), QPointF(next, y)});
        up = !up;
        x = next;
    }
    return segments;
}

} // namespace wren
