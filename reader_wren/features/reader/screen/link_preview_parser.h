#pragma once

#include <QList>
#include <QString>

namespace wren {

// A run of text in one style inside a preview block.
struct PreviewSpan
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool operator==(const PreviewSpan &) const = default;
};

// One block of a link preview: "h3", "p", "blockquote", "li" or "pre".
struct PreviewBlock
{
    QString tag;
    QList<PreviewSpan> spans;
    bool operator==(const PreviewBlock &) const = default;
};

// Reads the small HTML excerpt the reader page sends for a link preview into
// styled blocks. Only h3, p, blockquote, li, pre, em, strong, b, i and br are
// understood; any other markup stays literal text (a book's script or image
// never becomes anything but text). Blocks do not nest, and only &lt;, &gt;
// and &amp; are decoded, once.
namespace LinkPreviewParser {

QString decodeEntities(const QString &text);
QList<PreviewBlock> parse(const QString &html);

} // namespace LinkPreviewParser

} // namespace wren
