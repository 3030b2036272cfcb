#pragma once

#include "core/pdf_engine/pdf_document.h"
#include "core/pdf_engine/pdf_rect.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace wren {

// Finds the printed area of a document once, from a few sample pages rendered
// small, so the paged view can enlarge pages past their white margins. The
// answer (the full page when cropping would hardly help or cut too much) is
// remembered per file for the rest of the process.
class PdfMarginCropper
{
public:
    PdfMarginCropper() = delete;

    static constexpr PdfRect kFullPage{0, 0, 1, 1};

    // The crop rectangle in normalised page space. When a sample page cannot be
    // rendered the answer is the full page, not remembered.
    static QCoro::Task<PdfRect> detectForDocument(std::shared_ptr<PdfDocument> document, int currentPage);

    // The padded box of the non-white pixels of one image (4 bytes a pixel, row
    // after row, colour in the first three), or nullopt for a blank image or a
    // buffer too small for its size.
    static std::optional<PdfRect> computeNormalizedContentBounds(std::span<const uchar> pixels, int width, int height);

    // The 1-based pages sampled, in order, without repeats: the current page
    // when it is in the document, then the pages at 15 %, 50 % and 75 %.
    static std::vector<int> samplePages(int pageCount, int currentPage);

    // The size a sample page is rendered at; empty for a page without a usable size.
    static QSize renderSize(QSizeF pageSize);

    // The joined box of the sample pages as the crop to apply.
    static PdfRect finalize(const std::optional<PdfRect> &joined);
};

} // namespace wren
