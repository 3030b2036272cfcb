// The thumbnail helper: draws the first page of a PDF that came from outside,
// in a process of its own so that the app can stop it at any moment (see
// PdfThumbnailProcess for the protocol).
//   reader_wren_pdf_thumbnailer <file> <width> <min height> <max height> [<extra font file>]
#include "pdf_error.h"
#include "pdf_thumbnail.h"
#include "poppler_loading.h"
#include "poppler_page_renderer.h"

#include <PDFDoc.h>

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
    const std::unique_ptr<PDFDoc> document = wren::loadPopplerDocument(file, {});
    const int pages = document->getNumPages();
    // Told before drawing starts, so the count survives a drawing that is stopped.
    writeOut("pages " + QByteArray::number(pages) + '\n');
    if (pages <= 0) {
        return;
    }
    const QSizeF size = wren::popplerPageSize(*document, 0);
    const QSize pixels = wren::thumbnailPixels(size, width, minHeight, maxHeight);
    if (pixels.isEmpty()) {
        return;
    }
    // Nothing stops a drawing here but the app ending the whole process.
    const std::atomic_bool never = false;
    wren::PopplerPageRenderer renderer(*document);
    const QImage image = renderer.render(0, 72.0 * pixels.width() / size.width(), 72.0 * pixels.height() / size.height(),
                                         QRect(QPoint(0, 0), pixels), Qt::white, never);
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
    wren::preparePoppler();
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
