/*
 * Builds the JavaScript statements that drive the reader page, as text only; running them is left
 * to the caller. Values pass through small encoders that turn them into script literals, and one
 * helper joins those into a call on `window`. Text from books and users must go through the string
 * encoder, since the joining helper escapes nothing.
 */
#include "reader_page_calls.h"

#include "reader_options.h"

namespace wren {

using morvik::OrderedJson;

// Colour matters only for markers: a blue marker gives "blue", a marker of an unlisted colour
// gives "yellow", and any other type gives "underline" whatever its colour.
QString PageHighlightEntry::style() const
{
    if (type != QLatin1String("marker")) {
        return QStringLiteral("underline");
    }
    if (color == QLatin1String("blue") || color == QLatin1String("green")) {
        return color;
    }
    return QStringLiteral("yellow");
}

// The order of insertion matters beyond looks, because addHighlight passes these members as
// positional arguments.
OrderedJson PageHighlightEntry::toJson() const
{
    OrderedJson entry = OrderedJson::object();
    entry["id"] = id.toStdString();
    entry["cfiRange"] = cfiRange.toStdString();
    entry["style"] = style().toStdString();
    entry["type"] = type.toStdString();
    entry["color"] = color.toStdString();
    entry["text"] = text.toStdString();
    // A missing note becomes JSON null, while an empty one stays "".
    entry["note"] = note ? OrderedJson(note->toStdString()) : OrderedJson(nullptr);
    entry["origin"] = origin.toStdString();
    return entry;
}

namespace ReaderPageCalls {

namespace {

// Arguments must already be script source. For example, "goToLocation" with the argument "\"a\""
// gives window.goToLocation("a"); and no arguments give empty parentheses.
QString call(const char *function, const QStringList &arguments = {})
{
    return QStringLiteral("window.") + QLatin1String(function) + QLatin1Char('(')
           + arguments.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString jsString(const QString &text)
{
    // A JSON string is also a script string literal, so quotes, backslashes and line breaks in the
    // text cannot end it early.
    return jsValue(OrderedJson(text.toStdString()));
}

QString jsOptionalString(const std::optional<QString> &text)
{
    // The bare word null is a script value, unlike the quoted string that the text "null" would
    // give.
    return text ? jsString(*text) : QStringLiteral("null");
}

// Plain decimal notation (no exponent), independent of the locale.
QString plainNumber(double value)
{
    QString text = QString::number(value, 'f', 6);
    // 12.5 starts as "12.500000" and ends as "12.5"; 100 loses its zeros and then the point. The
    // check for a point stops the loop there, so the zeros of "100" itself survive.
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.')))) {
        text.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

QString jsValue(const OrderedJson &value)
{
    QString text = QString::fromStdString(morvik::dumpJsonString(value));
    // Valid JSON, but line terminators inside a script's string literal in older engines.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    // Replacing over the whole text is sound because JSON allows these characters only inside
    // strings, where the escape means the same character.
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

QString beginBookBytes(qint64 length)
{
    return call("beginBookBytes", {QString::number(length)});
}

QString appendBookBytes(const QByteArray &chunk)
{
    // The base64 alphabet has no quote or backslash, so plain quotes suffice and a large chunk
    // skips the JSON encoder.
    return call("appendBookBytes", {QLatin1Char('"') + QString::fromLatin1(chunk.toBase64()) + QLatin1Char('"')});
}

QString finishBookBytes(const OrderedJson &options, const std::optional<QString> &startCfi,
                        const std::optional<QString> &locations, const std::optional<QString> &pageTable)
{
    // The options arrive as an object, but both caches arrive as strings, exactly as they were
    // read, with null for an absent one.
    return call("finishBookBytes",
                {jsValue(options), jsOptionalString(startCfi), jsOptionalString(locations), jsOptionalString(pageTable)});
}

QString loadHighlights(const std::vector<PageHighlightEntry> &highlights)
{
    OrderedJson list = OrderedJson::array();
    for (const auto &highlight : highlights) {
        list.push_back(highlight.toJson());
    }
    return call("loadHighlights", {jsValue(list)});
}

QString updateChapterEntries(const std::vector<PageChapterEntry> &entries)
{
    OrderedJson list = OrderedJson::array();
    for (const auto &entry : entries) {
        OrderedJson item = OrderedJson::object();
        item["cfi"] = entry.cfi.toStdString();
        item["count"] = entry.count;
        list.push_back(item);
    }
    return call("updateChapterEntries", {jsValue(list)});
}

QString applyReaderOptions(const OrderedJson &options)
{
    return call("applyReaderOptions", {jsValue(options)});
}

QString addHighlight(const PageHighlightEntry &highlight)
{
    const OrderedJson entry = highlight.toJson();
    QStringList arguments;
    // Iterating over an object yields its values in insertion order: id, cfiRange, style, type,
    // color, text, note, origin. Adding or moving a member in toJson therefore shifts the
    // arguments here.
    for (const auto &value : entry) {
        arguments.append(jsValue(value));
    }
    return call("addHighlight", arguments);
}

QString removeHighlight(const QString &cfiRange, const QString &id)
{
    return call("removeHighlight", {jsString(cfiRange), jsString(id)});
}

QString clearSelection()
{
    return call("clearSelection");
}

QString goToLocation(const QString &target)
{
    return call("goToLocation", {jsString(target)});
}

QString jumpToTarget(const QString &target)
{
    return call("jumpToTarget", {jsString(target)});
}

QString searchBook(const QString &query)
{
    return call("searchBook", {jsString(query)});
}

QString prevPage()
{
    return call("prevPage");
}

QString nextPage()
{
    return call("nextPage");
}

QString startHandleDrag(const QString &handle)
{
    return call("startHandleDrag", {jsString(handle)});
}

QString updateHandleDrag(double x, double y)
{
    // Coordinates keep at most six decimals, and a fraction always uses a point; a decimal comma
    // would split one argument into two.
    return call("updateHandleDrag", {plainNumber(x), plainNumber(y)});
}

QString endHandleDrag(double x, double y)
{
    return call("endHandleDrag", {plainNumber(x), plainNumber(y)});
}

QString cancelHandleDrag()
{
    return call("cancelHandleDrag");
}

QString setBackground(const QColor &color)
{
    // The colour is only "#" and hexadecimal digits, so it can sit between quotes unescaped. The
    // script tests documentElement first because a document without a root element would make the
    // assignment throw.
    const QString hex = ReaderOptions::colorToHex(color).toLower();
    return QStringLiteral("if (document.documentElement) document.documentElement.style.backgroundColor = \"")
           + hex + QStringLiteral("\";");
}

} // namespace ReaderPageCalls

} // namespace wren
