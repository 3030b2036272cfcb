#include "pdf_metadata_parser.h"

#include "features/reader/pdf_cjk_font_manager.h"
#include "features/reader/pdf_engine/pdf_engine.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace wren {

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
    constexpr int kWidth = 480;
    if (!(pageSize.width() > 0) || !(pageSize.height() > 0)) {
        return {};
    }
    const double height = std::round(pageSize.height() * kWidth / pageSize.width());
    return QSize(kWidth, int(std::clamp(height, 160.0, 1080.0)));
}

QCoro::Task<PdfMetadata> PdfMetadataParser::read(QString path, PdfEngine &engine, PdfCjkFontManager &fonts)
{
    if (!QFile::exists(path)) {
        co_return PdfMetadata{};
    }
    co_await fonts.prepare();
    const std::shared_ptr<PdfDocument> document = co_await engine.open(path);
    PdfMetadata metadata;
    metadata.pageCount = document->pageCount();
    if (metadata.pageCount <= 0) {
        co_return PdfMetadata{};
    }
    const QSizeF pageSize = document->pageSize(0);
    const QSize pixels = thumbnailSize(pageSize);
    if (pixels.isEmpty()) {
        co_return metadata;
    }
    PdfRenderRequest request = PdfRenderRequest::fitting(0, pageSize, pixels);
    request.background = QColor::fromRgba(0xFFFFFFFF);
    const QImage image = co_await document->render(request);
    if (image.isNull()) {
        co_return metadata;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG")) {
        metadata.thumbnailBytes = png;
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
