#pragma once

#include "pdf_outline_item.h"
#include "pdf_page_text.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace wren {

// One document as the PDF library reads it. Only its document's worker calls
// it, one call at a time. Failures are thrown as PdfError; a raised stop flag
// ends a render or a text extraction early with PdfError::Kind::closed.
class PdfBackendDocument
{
public:
    virtual ~PdfBackendDocument() = default;

    virtual int pageCount() const = 0;
    virtual QSizeF pageSize(int pageIndex) = 0;
    // `pixels` of the page drawn at the given resolution on `background`.
    virtual QImage render(int pageIndex, double dpiX, double dpiY, const QRect &pixels, const QColor &background,
                          const std::atomic_bool &stop) = 0;
    virtual PdfPageText pageText(int pageIndex, bool withBoxes, const std::atomic_bool &stop) = 0;
    virtual std::vector<PdfOutlineItem> outline() = 0;
};

// The PDF library behind the engine. It lives in a module of its own, loaded
// when the first document opens: the library and everything it pulls in
// (graphics, crypto, image codecs) would otherwise be mapped and relocated at
// every start, PDF or not. The module shares no state with the program but Qt.
class PdfBackend
{
public:
    // Throws PdfError: fileMissing, passwordRequired, wrongPassword, damaged.
    virtual std::unique_ptr<PdfBackendDocument> load(const QString &filePath, const QString &password) = 0;

protected:
    ~PdfBackend() = default;
};

// The module's entry point: the process-wide backend, which is never freed.
using PdfBackendEntry = PdfBackend *();
inline constexpr char kPdfBackendEntry[] = "wrenPdfBackend";

} // namespace wren
