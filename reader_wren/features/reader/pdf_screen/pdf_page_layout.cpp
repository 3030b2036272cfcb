/*
 * Computes where a page is drawn, which zone a tap falls in and where the selection handles sit,
 * from the arguments alone and without state. pageRectInBox wraps a plain rectangle for
 * croppedPageRect, which takes scale and anchor from cropFor. handleBox builds on
 * handleLineLength.
 */
#include "pdf_page_layout.h"

#include <algorithm>

namespace wren {

PdfPageLayout::Crop PdfPageLayout::cropFor(const std::optional<PdfRect> &crop)
{
    if (!crop || crop->isDegenerate() || (crop->width() >= kCropKeepsEnough && crop->height() >= kCropKeepsEnough)) {
        return {};
    }
    // Only the width decides: text columns are what the reader wants to fill the screen.
    Crop result;
    // A crop 0.8 wide gives 1.25; one 0.5 wide would give 2 and is held at 1.85.
    result.scale = std::clamp(1.0 / crop->width(), 1.0, kMaxCropScale);
    result.anchor = QPointF(std::clamp((crop->left + crop->right) / 2, 0.0, 1.0),
                            std::clamp((crop->top + crop->bottom) / 2, 0.0, 1.0));
    return result;
}

QRectF PdfPageLayout::croppedPageRect(const std::optional<PdfRect> &crop, QSizeF box)
{
    const Crop c = cropFor(crop);
    const QSizeF size = box * c.scale;
    // The anchor keeps its place in the box: (anchor in box) - (anchor in enlarged page).
    const QPointF origin(c.anchor.x() * box.width() - c.anchor.x() * size.width(),
                         c.anchor.y() * box.height() - c.anchor.y() * size.height());
    // With a box 100 wide, scale 1.25 and anchor 0.4, the left edge is 40 - 50 = -10, and the
    // anchor still lands at -10 + 50 = 40.
    return QRectF(origin, size);
}

QRectF PdfPageLayout::pageRectInBox(QRectF crop, bool cropOn, double boxWidth, double boxHeight)
{
    const std::optional<PdfRect> rect =
        cropOn ? std::optional<PdfRect>(PdfRect{crop.left(), crop.top(), crop.right(), crop.bottom()}) : std::nullopt;
    return croppedPageRect(rect, QSizeF(boxWidth, boxHeight));
}

PdfTapRegion PdfPageLayout::tapRegion(double x, double width)
{
    if (x < 0.25 * width) {
        return PdfTapRegion::left;
    }
    if (x > 0.75 * width) {
        return PdfTapRegion::right;
    }
    return PdfTapRegion::center;
}

double PdfPageLayout::handleLineLength(QRectF line, double boxHeight)
{
    return std::clamp(line.height() * boxHeight, kMinHandleLine, kMaxHandleLine);
}

QRectF PdfPageLayout::handleBox(bool start, QRectF line, double boxWidth, double boxHeight)
{
    const double h = handleLineLength(line, boxHeight);
    const double x = (start ? line.left() : line.right()) * boxWidth;
    // For a 20 pixel line the box is 42 high; the start box ends at the line's bottom, the end box
    // begins at its top.
    const double top = start ? line.bottom() * boxHeight - (h + 22) : line.top() * boxHeight;
    return QRectF(x - 22, top, 44, h + 22);
}

} // namespace wren
