#pragma once

#include "pdf_rect.h"

#include <QString>

#include <vector>

namespace wren {

// The text layer of one page in the engine's order (content order, which is not
// always reading order). charRects[i] is the box of the UTF-16 code unit text[i]
// in normalised page space; separators the engine infers between words and
// lines get a box in the gap, or an empty box when there is none to give.
struct PdfPageText
{
    QString text;
    std::vector<PdfRect> charRects;
};

} // namespace wren
