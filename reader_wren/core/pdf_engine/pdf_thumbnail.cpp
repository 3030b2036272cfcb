/*
 * Works out a thumbnail's pixel size from the page's proportions.
 */
#include "pdf_thumbnail.h"

#include <algorithm>
#include <cmath>

namespace wren {

QSize thumbnailPixels(QSizeF pageSize, int width, int minHeight, int maxHeight)
{
    if (width <= 0 || !(pageSize.width() > 0) || !(pageSize.height() > 0) || !std::isfinite(pageSize.width())
        || !std::isfinite(pageSize.height())) {
        return {};
    }
    const double height = std::round(pageSize.height() * width / pageSize.width());
    // Clamping happens before the conversion to int, so an extremely tall page cannot overflow it.
    return QSize(width, int(std::clamp(height, double(minHeight), double(maxHeight))));
}

} // namespace wren
