#pragma once

#include "pdf_document.h"
#include "pdf_thumbnail.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace wren {

// Opens PDF documents. Each open document gets a worker thread of its own, so a
// slow page of one book never holds up another.
class PdfEngine
{
public:
    virtual ~PdfEngine() = default;

    // Throws PdfError: fileMissing, passwordRequired (no password given),
    // wrongPassword, damaged.
    virtual QCoro::Task<std::shared_ptr<PdfDocument>> open(QString filePath, QString password = {}) = 0;

    // The page count and a picture of the first page of a file that may come
    // from anywhere: bounded in size and in time, it gives up on the picture
    // rather than stall. Throws PdfError like open, and timedOut when the file
    // could not even be opened in time.
    virtual QCoro::Task<PdfThumbnail> firstPageThumbnail(PdfThumbnailRequest request) = 0;
};

} // namespace wren
