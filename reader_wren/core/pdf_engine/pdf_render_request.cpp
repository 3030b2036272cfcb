/*
 * Scales a page size in points to pixels and returns the rectangle to draw, for the whole page or
 * for the requested region of it.
 */
#include "pdf_render_request.h"

#include <algorithm>
#include <cmath>

namespace wren {

QRect PdfRenderRequest::pixelRect(QSizeF pageSize) const
{
    const double width = pageSize.width() * scaleX;
    const double height = pageSize.height() * scaleY;
    // Written so that NaN fails every test.
    if (!(width >= 0.5) || !(height >= 0.5) || !std::isfinite(width) || !std::isfinite(height)) {
        return {};
    }
    if (!region) {
        // The half-pixel minimum above means each side rounds to at least one pixel.
        return QRect(0, 0, int(std::lround(width)), int(std::lround(height)));
    }
    const auto unit = [](double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); };
    // Outward rounding keeps every pixel the region touches.
    const double left = std::floor(unit(region->left) * width);
    const double top = std::floor(unit(region->top) * height);
    // On a page 100 pixels wide, a region from 0.255 to 0.501 covers pixels 25 to 51, so it is 26
    // wide.
    const double right = std::ceil(unit(region->right) * width);
    const double bottom = std::ceil(unit(region->bottom) * height);
    if (!(left < right) || !(top < bottom)) {
        return {};
    }
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace wren
