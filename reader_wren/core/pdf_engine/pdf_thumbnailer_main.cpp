// The thumbnail helper: draws the first page of a PDF that came from outside,
// in a process of its own so that the app can stop it at any moment (see
// PdfThumbnailProcess for the protocol).
//   reader_wren_pdf_thumbnailer <file> <width> <min height> <max height> [<extra font file>]
#include "pdf_error.h"
#include "pdf_first_page.h"
#include "poppler_loading.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace {

using wren::PdfError;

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
        // Told before drawing starts, so the count survives a drawing that is stopped.
        const QByteArray png = wren::drawFirstPage(QFile::decodeName(argv[1]), width, minHeight, maxHeight, [](int pages) {
            writeOut("pages " + QByteArray::number(pages) + '\n');
        });
        if (!png.isEmpty()) {
            writeOut("png " + QByteArray::number(png.size()) + '\n' + png);
        }
    } catch (const PdfError &error) {
        writeOut("error " + QByteArray::number(int(error.kind())) + '\n');
        return 1;
    }
    return 0;
}
