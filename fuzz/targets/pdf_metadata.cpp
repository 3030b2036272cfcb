// Taking in a PDF: the file check, then what the thumbnail helper does with
// it (open it, count its pages, draw the first page and encode it), run in
// this process so that thousands of inputs a second get through. The drawing
// is small: the parsing it drives is the same at any size.
#include "fuzz_support.h"

#include "features/library/pdf_metadata_parser.h"
#include "core/pdf_engine/pdf_error.h"
#include "core/pdf_engine/pdf_first_page.h"
#include "core/pdf_engine/poppler_loading.h"

#include <PDFDoc.h>

#include <QFile>
#include <QImage>

#include <memory>

namespace {

constexpr int kWidth = 48;
constexpr int kMinHeight = 16;
constexpr int kMaxHeight = 108;

// Text in a font the file does not embed is drawn with a system font, which
// poppler reads and maps whole for every document. The system's fonts are
// not input, so the run sees none: such text is parsed but not drawn, while
// the fonts a file embeds still go through poppler and FreeType. Set before
// poppler starts fontconfig.
void useNoSystemFonts()
{
    const QString config = wrenly::fuzz::scratchDir() + QStringLiteral("/fonts.conf");
    QFile file(config);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><fontconfig><cachedir>" + QFile::encodeName(wrenly::fuzz::scratchDir())
               + "/fontconfig</cachedir></fontconfig>\n");
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
}

// Poppler builds its global tables (encodings, glyph names, the font set) when
// the first document opens and drops them with the last: one document kept
// open for the whole run spares every input that work, which is most of the
// time of a small one. The helper program opens one file and exits, so it
// pays for the tables once either way.
const PDFDoc *keptOpen()
{
    static const QString path = wrenly::fuzz::scratchDir() + QStringLiteral("/kept-open.pdf");
    static const std::unique_ptr<PDFDoc> document = [] {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                   "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                   "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\n"
                   "trailer<</Root 1 0 R>>\n%%EOF\n");
        file.close();
        return wren::loadPopplerDocument(path, {});
    }();
    return document.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (useNoSystemFonts(), wren::preparePoppler(), keptOpen() != nullptr);
    FUZZ_CHECK(ready);

    const QString path = wrenly::fuzz::scratchDir() + QStringLiteral("/book.pdf");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const QByteArray head = wrenly::fuzz::bytes(data, std::min<size_t>(size, 1024));
    FUZZ_CHECK(wren::PdfMetadataParser::isValidPdfFile(path) == head.contains("%PDF-"));

    int pages = -1;
    QByteArray png;
    try {
        png = wren::drawFirstPage(path, kWidth, kMinHeight, kMaxHeight, [&pages](int count) { pages = count; });
    } catch (const wren::PdfError &) {
        return 0;
    }
    // The count is told before any drawing, and a picture only of a page that exists.
    FUZZ_CHECK(pages >= 0);
    if (!png.isEmpty()) {
        FUZZ_CHECK(pages > 0);
        const QImage thumbnail = QImage::fromData(png, "PNG");
        FUZZ_CHECK(!thumbnail.isNull());
        FUZZ_CHECK(thumbnail.width() == kWidth && thumbnail.height() >= kMinHeight && thumbnail.height() <= kMaxHeight);
    }
    return 0;
}
