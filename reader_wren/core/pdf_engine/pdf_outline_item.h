#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace wren {

// One entry of a document's outline (its table of contents).
struct PdfOutlineItem
{
    QString title;
    // 1-based page the entry leads to; absent for entries without an in-document target.
    std::optional<int> pageNumber;
    std::vector<PdfOutlineItem> children;

    friend bool operator==(const PdfOutlineItem &, const PdfOutlineItem &) = default;
};

} // namespace wren
