#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace wren {

class PdfEngine;
class PdfCjkFontManager;

struct PdfMetadata
{
    std::optional<QByteArray> thumbnailBytes;
    int pageCount = 0;
};

// Checks PDF files and reads a first-page thumbnail through the PDF engine.
class PdfMetadataParser
{
public:
    PdfMetadataParser() = delete;

    // The "%PDF-" signature anywhere in the first 1024 bytes.
    static bool isValidPdfFile(const QString &path);

    // 480 pixels wide, as high as the page's proportions give, within 160..1080;
    // an empty size for a page without a usable size.
    static QSize thumbnailSize(QSizeF pageSize);

    // The empty value for any failure.
    static QCoro::Task<PdfMetadata> parse(QString path, PdfEngine &engine, PdfCjkFontManager &fonts);
    // Same, but an unreadable document throws.
    static QCoro::Task<PdfMetadata> read(QString path, PdfEngine &engine, PdfCjkFontManager &fonts);
};

} // namespace wren
