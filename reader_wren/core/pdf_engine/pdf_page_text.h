#pragma once

#include <QSizeF>
#include <QString>

#include <vector>

namespace wren {

// A character's box in PDF points with the origin at the bottom-left corner of
// the page as shown (its rotation applied), so top > bottom. All zero for a
// character without a box.
struct PdfCharBox
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    friend bool operator==(const PdfCharBox &, const PdfCharBox &) = default;
};

// The text layer of one page in reading order as the engine finds it. charBoxes[i]
// is the box of the UTF-16 code unit text[i]: both halves of a surrogate pair
// share their character's box, a blank between two words spans the gap between
// them, and a line break has no box.
struct PdfPageText
{
    QString text;
    std::vector<PdfCharBox> charBoxes;
    // The page as shown, in points: what the boxes are measured against.
    QSizeF pageSize;
};

} // namespace wren
