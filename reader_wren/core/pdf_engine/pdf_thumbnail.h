#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace wren {

// A picture of a document's first page, `width` pixels wide and as high as the
// page's proportions give within minHeight..maxHeight.
struct PdfThumbnailRequest
{
    QString filePath;
    int width = 0;
    int minHeight = 0;
    int maxHeight = 0;
    // A font file the engine must be able to fall back to, beyond the installed ones.
    std::optional<QString> extraFontFile;
};

struct PdfThumbnail
{
    int pageCount = 0;
    // PNG; empty when the first page has no usable size or drawing it took too long.
    QByteArray png;
    // True when drawing was stopped at its time limit.
    bool timedOut = false;
};

// The pixels a thumbnail of a page of `pageSize` points takes; empty for a page
// without a usable size.
QSize thumbnailPixels(QSizeF pageSize, int width, int minHeight, int maxHeight);

} // namespace wren
