#pragma once

#include "core/pdf_engine/pdf_rect.h"
#include "features/library/models/highlight.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QPainter;

namespace wren {

// Draws one page's highlights and the live selection over the rendered page.
// Highlights come from their position strings' line boxes, in normalised page
// space; the selection is drawn last, above every highlight.
class PdfHighlightPainter
{
public:
    // One bend of a wavy underline: a quadratic curve from `from` to `to`.
    struct WaveSegment
    {
        QPointF from;
        QPointF control;
        QPointF to;

        friend bool operator==(const WaveSegment &, const WaveSegment &) = default;
    };

    static constexpr QRgb kSelectionColor = 0x444A90E2;

    PdfHighlightPainter(QList<Highlight> highlights, QList<PdfRect> selectionRects);

    const QList<Highlight> &highlights() const { return m_highlights; }
    const QList<PdfRect> &selectionRects() const { return m_selectionRects; }

    // Nothing is drawn for a size without area.
    void paint(QPainter &canvas, QSizeF size) const;

    // The highlights of a page drawn at `pageRect` of the canvas (where the view
    // shows the page), then the selection.
    static void drawHighlightsOnRect(QPainter &canvas, const QList<Highlight> &highlights, QRectF pageRect,
                                     const QList<PdfRect> &selectionRects = {});

    // A repaint is due unless both lists are the very objects the old painter
    // held (shared, not merely equal): the page hands in fresh lists on every
    // change.
    bool shouldRepaint(const PdfHighlightPainter &old) const;

    // The wave under a line box already mapped to the canvas: 3-pixel bends,
    // alternately up and down, 1.5 below its bottom edge; none for a box without width.
    static std::vector<WaveSegment> waveSegments(const QRectF &mapped);

private:
    QList<Highlight> m_highlights;
    QList<PdfRect> m_selectionRects;
};

} // namespace wren
