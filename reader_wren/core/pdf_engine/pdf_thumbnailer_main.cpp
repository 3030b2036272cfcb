// The thumbnail helper: draws the first page of a PDF that came from outside,
// in a process of its own so that the app can stop it at any moment (see
// PdfThumbnailProcess for the protocol).
//   reader_wren_pdf_thumbnailer <file> <width> <min height> <max height> [<extra font file>]
#include "pdf_error.h"
#include "pdf_thumbnail.h"
#include "poppler_loading.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace {

using wren::PdfError;

// Qt spreads zlib's levels over 0..100; 30 is level 2, which on rendered pages
// writes smaller files than the default level in less than half its time.
constexpr int kPngCompression = 30;

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int toInt(const char *text)
{
    bool ok = false;
    const int value = QByteArray(text).toInt(&ok);
    return ok ? value : -1;
}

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

void drawFirstPage(const QString &file, int width, int minHeight, int maxHeight)
{
    const std::unique_ptr<Poppler::Document> document = wren::loadPopplerDocument(file, {});
    const int pages = document->numPages();
    // Told before drawing starts, so the count survives a drawing that is stopped.
    writeOut("pages " + QByteArray::number(pages) + '\n');
    if (pages <= 0) {
        return;
    }
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) {
        throw PdfError(PdfError::Kind::damaged);
    }
    const QSizeF size = page->pageSizeF();
    const QSize pixels = wren::thumbnailPixels(size, width, minHeight, maxHeight);
    if (pixels.isEmpty()) {
        return;
    }
    document->setPaperColor(Qt::white);
    const QImage image = page->renderToImage(72.0 * pixels.width() / size.width(),
                                             72.0 * pixels.height() / size.height(), 0, 0, pixels.width(),
                                             pixels.height());
    if (image.isNull()) {
        throw PdfError(PdfError::Kind::renderFailed);
    }
    const QByteArray png = encodePng(image);
    writeOut("png " + QByteArray::number(png.size()) + '\n' + png);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fputs("usage: reader_wren_pdf_thumbnailer <file> <width> <min height> <max height> [<font file>]\n",
                   stderr);
        return 2;
    }
    const int width = toInt(argv[2]);
    const int minHeight = toInt(argv[3]);
    const int maxHeight = toInt(argv[4]);
    if (width <= 0 || minHeight <= 0 || maxHeight < minHeight) {
        std::fputs("width and heights must be positive\n", stderr);
        return 2;
    }
    wren::routePopplerMessages();
    if (argc == 6) {
        // The app's own fallback face lives only in the app's fontconfig set; add it here too.
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(argv[5]));
    }
    try {
        drawFirstPage(QFile::decodeName(argv[1]), width, minHeight, maxHeight);
    } catch (const PdfError &error) {
        writeOut("error " + QByteArray::number(int(error.kind())) + '\n');
        return 1;
    }
    return 0;
}
