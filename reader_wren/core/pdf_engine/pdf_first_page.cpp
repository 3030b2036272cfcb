#include "pdf_first_page.h"

#include "pdf_error.h"
#include "pdf_thumbnail.h"
#include "poppler_loading.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QBuffer>
#include <QImageWriter>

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
    const std::unique_ptr<Poppler::Document> document = loadPopplerDocument(file, {});
    const int pages = document->numPages();
    onPageCount(pages);
    if (pages <= 0) {
        return {};
    }
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) {
        throw PdfError(PdfError::Kind::damaged);
    }
    const QSizeF size = page->pageSizeF();
    const QSize pixels = thumbnailPixels(size, width, minHeight, maxHeight);
    if (pixels.isEmpty()) {
        return {};
    }
    document->setPaperColor(Qt::white);
    const QImage image = page->renderToImage(72.0 * pixels.width() / size.width(),
                                             72.0 * pixels.height() / size.height(), 0, 0, pixels.width(),
                                             pixels.height());
    if (image.isNull()) {
        throw PdfError(PdfError::Kind::renderFailed);
    }
    return encodePng(image);
}

} // namespace wren
