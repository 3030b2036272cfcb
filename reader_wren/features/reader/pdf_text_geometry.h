#pragma once

#include "core/pdf_engine/pdf_page_text.h"
#include "core/pdf_engine/pdf_rect.h"
#include "features/library/models/highlight.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace wren {

// One code unit of a page's text with its box, while the page is put in reading order.
struct PdfVisualChar
{
    QChar character;
    PdfRect rect;
};

// Whether a page's text layer can be offered for selection: noTextLayer for a
// scanned or empty page (or one whose text could not be loaded), brokenEncoding
// for text that is there but garbled (an old PDF without a usable character map).
enum class PdfPageTextHealth { ok, noTextLayer, brokenEncoding };

// The geometry behind selecting and highlighting on a PDF page, on the engine's
// characters and boxes. Rectangles are normalised (fractions of the page, origin
// top-left); the zero rectangle stands for a character without a box. Pure
// functions: nothing here throws or keeps state.
class PdfTextGeometry
{
public:
    PdfTextGeometry() = delete;

    static constexpr double kDefaultHitDistance = 0.055;
    static constexpr double kHandleHitDistance = 0.12;

    // A box in PDF page coordinates (origin bottom-left) to the normalised space;
    // the zero rectangle for a page without size, an inverted box or one outside the page.
    static PdfRect normalizePdfRect(const PdfCharBox &box, double pageWidth, double pageHeight);

    // Lines from top to bottom, characters of a line from left to right; line
    // breaks and characters without a box are left out. rects[i] belongs to the
    // code unit text[i]. Equal positions keep their original order.
    static std::pair<std::vector<PdfRect>, QString> sortInReadingOrder(const QString &text,
                                                                       const std::vector<PdfRect> &rects);

    // Character boxes in reading order joined into one box per line.
    static std::vector<PdfRect> mergeCharRectsIntoLines(const std::vector<PdfRect> &rects);

    // The character under the point, else the nearest one closer than maxDistance.
    static std::optional<int> hitTestCharIndex(const std::vector<PdfRect> &rects, QPointF point,
                                               double maxDistance = kDefaultHitDistance);

    // The most recently added highlight with a line box near the point; page thoughts never match.
    static std::optional<Highlight> hitTestHighlight(const QList<Highlight> &highlights, QPointF point);

    // The phrase a long press selects: up to 6 characters back and 12 forward,
    // stopping before a sentence mark. Inclusive indexes.
    static std::pair<int, int> expandInitialSelection(const QString &text, int index);

    static PdfPageTextHealth evaluatePageTextHealth(const QString &text);

    // True for the typical garbling of punctuation and digits in a selection
    // from a PDF without a character map for them.
    static bool looksLikeBrokenCmap(const QString &text);
};

} // namespace wren
