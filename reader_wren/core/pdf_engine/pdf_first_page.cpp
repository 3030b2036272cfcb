#include "pdf_first_page.h"

#include "pdf_error.h"
#include "pdf_thumbnail.h"
#include "poppler_loading.h"
#include "poppler_page_renderer.h"

#include <PDFDoc.h>

#include <QBuffer>
#include <QImageWriter>

#include <atomic>

namespace wren {

namespace {

// Qt spreads zlib's levels over 0..100; 30 is level 2, which on rendered pages
// writes smaller files than the default level in less than half its time.
constexpr int kPngCompression = 30;

QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(kPngCompression);
    // The page lies on opaque paper: no alpha channel to store.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        throw PdfError(PdfError::Kind::renderFailed);
    }
    return png;
}

} // namespace

QByteArray drawFirstPage(const QString &file, int width, int minHeight, int maxHeight,
                         const std::function<void(int pageCount)> &onPageCount)
{
    const std::unique_ptr<PDFDoc> document = loadPopplerDocument(file, {});
    const int pages = document->getNumPages();
    onPageCount(pages);
    if (pages <= 0) {
        return {};
    }
    const QSizeF size = popplerPageSize(*document, 0);
    const QSize pixels = thumbnailPixels(size, width, minHeight, maxHeight);
    if (pixels.isEmpty()) {
        return {};
    }
    // Nothing stops a drawing here but the end of the whole process.
    const std::atomic_bool never = false;
    PopplerPageRenderer renderer(*document);
    const QImage image = renderer.render(0, 72.0 * pixels.width() / size.width(), 72.0 * pixels.height() / size.height(),
                                         QRect(QPoint(0, 0), pixels), Qt::white, never);
    return encodePng(image);
}

} // namespace wren
