#pragma once

#include "features/reader/reader_options.h"

#include <QImage>

namespace wren {

// Adapts a rendered page to the reading skin on the CPU, so the same pixels
// serve the paged and the scrolling view: "day" leaves the page as drawn, dark
// skins map every channel c to 215 - 0.78 c (white paper becomes a dark grey,
// black text a light grey), other skins multiply the page by their background.
class PdfSkinFilter
{
public:
    PdfSkinFilter() = delete;

    static bool changesPage(const ReaderSkin &skin) { return skin.id != QStringLiteral("day"); }
    // A copy of `page` in 32-bit premultiplied form with the skin applied.
    static QImage apply(const QImage &page, const ReaderSkin &skin);
};

} // namespace wren
