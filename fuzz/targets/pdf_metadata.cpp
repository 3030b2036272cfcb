// Taking in a PDF: the file check and the metadata read (page count and a
// first-page thumbnail) through the PDF engine.
#include "fuzz_support.h"

#include "features/library/pdf_metadata_parser.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/pdf_error.h"
#include "core/pdf_engine/poppler_pdf_engine.h"

#include <QFile>
#include <QImage>

namespace {

// Refusal as a value: QCoro's waitFor never returns when the task throws.
QCoro::Task<std::optional<wren::PdfMetadata>> readOrRefuse(QString path, wren::PdfEngine &engine,
                                                          wren::PdfCjkFontManager &fonts)
{
    try {
        co_return co_await wren::PdfMetadataParser::read(path, engine, fonts);
    } catch (const wren::PdfError &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        wrenly::fuzz::fail(__FILE__, __LINE__, error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static wren::PopplerPdfEngine engine;
    static wren::PdfCjkFontManager fonts(morvik::DataFolders::underRoot(wrenly::fuzz::scratchDir()));

    const QString path = wrenly::fuzz::scratchDir() + QStringLiteral("/book.pdf");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const QByteArray head = wrenly::fuzz::bytes(data, std::min<size_t>(size, 1024));
    FUZZ_CHECK(wren::PdfMetadataParser::isValidPdfFile(path) == head.contains("%PDF-"));

    const std::optional<wren::PdfMetadata> metadata = QCoro::waitFor(readOrRefuse(path, engine, fonts));
    if (!metadata) {
        return 0;
    }
    FUZZ_CHECK(metadata->pageCount >= 0);
    if (metadata->thumbnailBytes) {
        FUZZ_CHECK(metadata->pageCount > 0);
        const QImage thumbnail = QImage::fromData(*metadata->thumbnailBytes, "PNG");
        FUZZ_CHECK(!thumbnail.isNull());
        FUZZ_CHECK(thumbnail.width() == 480 && thumbnail.height() >= 160 && thumbnail.height() <= 1080);
    }
    return 0;
}
