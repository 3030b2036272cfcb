#pragma once

#include "pdf_rect.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace wren {

// What to draw of one page: pixels per point on each axis (they differ when a
// thumbnail of a fixed size is stretched over the page), an optional part of the
// page in normalised space, and the paper colour under the page.
struct PdfRenderRequest
{
    int pageIndex = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    std::optional<PdfRect> region;
    QColor background = Qt::white;

    // The whole page at one scale on both axes.
    static PdfRenderRequest atScale(int pageIndex, double scale)
    {
        return PdfRenderRequest{pageIndex, scale, scale, std::nullopt, Qt::white};
    }

    // The whole page stretched over exactly `pixels`.
    static PdfRenderRequest fitting(int pageIndex, QSizeF pageSize, QSize pixels)
    {
        return PdfRenderRequest{pageIndex, pixels.width() / pageSize.width(),
                                pixels.height() / pageSize.height(), std::nullopt, Qt::white};
    }

    // The pixels this request covers, within the whole page drawn at its scale, for a
    // page of `pageSize` points; empty when the size, the scale or the region
    // leaves nothing to draw.
    QRect pixelRect(QSizeF pageSize) const;
};

} // namespace wren
