#pragma once

#include "pdf_outline_item.h"
#include "pdf_page_text.h"
#include "pdf_render_request.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

namespace wren {

// An open PDF document. The page count is known when it opens; everything else
// runs on the document's own worker thread, one request after the other, and
// resumes the caller on its thread. Failures are thrown as PdfError.
// Releasing the last reference closes the document: requests still queued
// then fail with PdfError::Kind::closed and a running render or text
// extraction stops early.
class PdfDocument
{
public:
    virtual ~PdfDocument() = default;

    virtual QString filePath() const = 0;
    virtual int pageCount() const = 0;

    // Page size in points as the page is shown (its rotation applied). Sizes
    // are read page by page when asked for, so a long document shows its first
    // page without walking all the others.
    virtual QCoro::Task<QSizeF> pageSize(int pageIndex) = 0;

    // The part of a page the request names, on its background colour.
    virtual QCoro::Task<QImage> render(PdfRenderRequest request) = 0;
    // The page's characters with their boxes.
    virtual QCoro::Task<PdfPageText> pageText(int pageIndex) = 0;
    // The page's text alone, as pageText gives it; kept for later calls and,
    // when the engine has a text cache, for later openings of the same file.
    virtual QCoro::Task<QString> plainText(int pageIndex) = 0;
    virtual QCoro::Task<std::vector<PdfOutlineItem>> outline() = 0;
};

} // namespace wren
