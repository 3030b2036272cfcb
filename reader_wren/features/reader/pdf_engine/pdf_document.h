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

// An open PDF document. Page count and sizes are read when it opens; everything
// else runs on the document's own worker thread, one request after the other,
// and resumes the caller on its thread. Failures are thrown as PdfError.
// Releasing the last reference closes the document: requests still queued
// then fail with PdfError::Kind::closed and a running render stops early.
class PdfDocument
{
public:
    virtual ~PdfDocument() = default;

    virtual QString filePath() const = 0;
    virtual int pageCount() const = 0;
    // Page size in points as the page is shown (its rotation applied); an empty
    // size for an index outside the document.
    virtual QSizeF pageSize(int pageIndex) const = 0;

    // The part of a page the request names, on its background colour.
    virtual QCoro::Task<QImage> render(PdfRenderRequest request) = 0;
    virtual QCoro::Task<PdfPageText> pageText(int pageIndex) = 0;
    virtual QCoro::Task<std::vector<PdfOutlineItem>> outline() = 0;
};

} // namespace wren
