#pragma once

#include "core/pdf_engine/pdf_rect.h"

#include <QString>

#include <optional>
#include <vector>

namespace wren {

// PDF books keep positions in the text fields that EPUB books fill with CFIs:
// "pdf:p=<page>" for a page, "pdf:p=<page>&r=l,t,r,b;l,t,r,b" for a highlight.
// The strings are stored, synchronised and compared as text, so the written
// form is canonical: '.' and four decimals in any locale, never "-0.0000".
class PdfLocator
{
public:
    PdfLocator() = delete;

    static QString encodePage(int page);
    static QString encodeHighlight(int page, const std::vector<PdfRect> &rects);

    // The 1-based page of either form; nullopt for foreign or unreadable text.
    static std::optional<int> parsePage(const QString &text);
    // The readable rectangles of a highlight form, in text order, clamped to
    // the page; unreadable, non-finite or empty rectangles are left out.
    static std::vector<PdfRect> parseRects(const QString &text);
};

} // namespace wren
