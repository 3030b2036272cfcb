#include "pdf_metadata_parser.h"

#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/pdf_engine.h"

#include <QFile>
#include <QFileInfo>

namespace wren {

namespace {

constexpr int kThumbnailWidth = 480;
constexpr int kThumbnailMinHeight = 160;
constexpr int kThumbnailMaxHeight = 1080;

} // namespace

bool PdfMetadataParser::isValidPdfFile(const QString &path)
{
    // A pipe or a device would block or never end; only plain files are read.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray leading = file.read(1024);
    file.close();
    return leading.size() >= 5 && leading.contains(QByteArrayLiteral("%PDF-"));
}

QSize PdfMetadataParser::thumbnailSize(QSizeF pageSize)
{
    return thumbnailPixels(pageSize, kThumbnailWidth, kThumbnailMinHeight, kThumbnailMaxHeight);
}

QCoro::Task<PdfMetadata> PdfMetadataParser::read(QString path, PdfEngine &engine, PdfCjkFontManager &fonts)
{
    if (!QFile::exists(path)) {
        co_return PdfMetadata{};
    }
    co_await fonts.prepare();
    // Drawn apart from the app and stopped at a time limit: a file from outside
    // can make one page cost minutes, and then the book comes without a cover.
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    PdfThumbnailRequest request{path, kThumbnailWidth, kThumbnailMinHeight, kThumbnailMaxHeight,
                                fonts.applicationFontPath()};
    const PdfThumbnail thumbnail = co_await engine.firstPageThumbnail(std::move(request));
    if (thumbnail.pageCount <= 0) {
        co_return PdfMetadata{};
    }
    PdfMetadata metadata;
    metadata.pageCount = thumbnail.pageCount;
    if (!thumbnail.png.isEmpty()) {
        metadata.thumbnailBytes = thumbnail.png;
    }
    co_return metadata;
}

QCoro::Task<PdfMetadata> PdfMetadataParser::parse(QString path, PdfEngine &engine, PdfCjkFontManager &fonts)
{
    try {
        co_return co_await read(std::move(path), engine, fonts);
    } catch (const std::exception &) {
        co_return PdfMetadata{};
    }
}

} // namespace wren
