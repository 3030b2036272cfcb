// Taking in a PDF: the file check, then what the thumbnail helper does with
// it (open it, count its pages, draw the first page and encode it), run in
// this process so that thousands of inputs a second get through. The drawing
// is small: the parsing it drives is the same at any size.
#include "fuzz_support.h"

#include "features/library/pdf_metadata_parser.h"
#include "core/pdf_engine/pdf_error.h"
#include "core/pdf_engine/pdf_first_page.h"
#include "core/pdf_engine/poppler_loading.h"

#include <QFile>
#include <QImage>

namespace {

constexpr int kWidth = 48;
constexpr int kMinHeight = 16;
constexpr int kMaxHeight = 108;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (wren::routePopplerMessages(), true);
    Q_UNUSED(quiet);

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
