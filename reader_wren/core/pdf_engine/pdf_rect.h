#pragma once

namespace wren {

// A rectangle on a PDF page in fractions of the page: x from 0 (left edge) to 1
// (right edge), y from 0 (top edge) to 1 (bottom edge). Selections, highlights,
// hit tests and crops all live in this space, so they survive any zoom.
struct PdfRect
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool isDegenerate() const { return !(left < right) || !(top < bottom); }
    double width() const { return right - left; }
    double height() const { return bottom - top; }

    friend bool operator==(const PdfRect &, const PdfRect &) = default;
};

} // namespace wren
