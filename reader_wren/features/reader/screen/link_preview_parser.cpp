/*
 * Splits a link preview's HTML into blocks of styled text in one pass over the known tags. Text
 * between tags collects in a buffer, a style change turns the buffer into a span, and the end of a
 * block gathers its spans, so the order of these flushes decides which style and block a text
 * gets.
 */
#include "link_preview_parser.h"

#include <QRegularExpression>

namespace wren::LinkPreviewParser {

QString decodeEntities(const QString &text)
{
    // Left to right in one pass, so "&amp;lt;" becomes "&lt;" and stays so.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char('&')) {
            if (text.mid(i, 4) == QLatin1String("&lt;")) {
                out += QLatin1Char('<');
                i += 4;
                continue;
            }
            if (text.mid(i, 4) == QLatin1String("&gt;")) {
                out += QLatin1Char('>');
                i += 4;
                continue;
            }
            if (text.mid(i, 5) == QLatin1String("&amp;")) {
                out += QLatin1Char('&');
                i += 5;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QList<PreviewBlock> parse(const QString &html)
{
    static const QRegularExpression tagPattern(QStringLiteral(R"(<(/?)(h3|p|blockquote|li|pre|em|strong|b|i|br)\b[^>]*/?>)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QList<PreviewBlock> blocks;
    QString buffer;
    QList<PreviewSpan> spans;
    bool bold = false;
    bool italic = false;
    QString blockTag;

    const auto flushSpan = [&] {
        if (!buffer.isEmpty()) {
            spans.append({buffer, bold, italic});
            buffer.clear();
        }
    };
    const auto flushBlock = [&] {
        flushSpan();
        QString joined;
        for (const PreviewSpan &span : spans) {
            joined += span.text;
        }
        // Blocks with only whitespace are dropped, while kept ones retain their spacing. Text
        // outside any block tag becomes a "p".
        if (!joined.trimmed().isEmpty()) {
            blocks.append({blockTag.isEmpty() ? QStringLiteral("p") : blockTag, spans});
        }
        spans.clear();
        blockTag.clear();
    };

    qsizetype last = 0;
    auto matches = tagPattern.globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Entities are decoded only after the tags have been found, so "&lt;b&gt;" shows as the
        // text "<b>" and does not switch on bold.
        buffer += decodeEntities(html.mid(last, match.capturedStart() - last));
        last = match.capturedEnd();
        const bool closing = match.captured(1) == QLatin1String("/");
        const QString name = match.captured(2).toLower();
        if (name == QLatin1String("br")) {
            buffer += QLatin1Char('\n');
        } else if (name == QLatin1String("em") || name == QLatin1String("i")) {
            // The text so far is flushed before the flag changes, so it keeps its old style: "a
            // <b>b</b>" gives a plain "a " and a bold "b".
            flushSpan();
            italic = !closing;
        } else if (name == QLatin1String("strong") || name == QLatin1String("b")) {
            flushSpan();
            bold = !closing;
        } else if (closing) {
            flushBlock();
        } else {
            // An opening tag ends the block still open: "<blockquote><p>x</p>" gives just a "p"
            // block with x, as the blockquote is still empty then.
            if (!blockTag.isEmpty()) {
                flushBlock();
            }
            blockTag = name;
        }
    }
    // Text after the last tag, or the whole input when it has no tags, still has to be collected.
    buffer += decodeEntities(html.mid(last));
    flushBlock();
    return blocks;
}

} // namespace wren::LinkPreviewParser
