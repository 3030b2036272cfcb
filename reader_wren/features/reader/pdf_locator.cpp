/*
 * Writes page numbers and highlight boxes as position strings and reads them back. The highlight
 * form is the page form with a list of boxes appended, so both share one prefix and parsePage()
 * reads either. The parsers do not throw: foreign text gives no page and no boxes, and one bad box
 * does not cost the others.
 */
#include "pdf_locator.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace wren {

namespace {

const QString kPrefix = QStringLiteral("pdf:p=");
const QString kRectsSeparator = QStringLiteral("&r=");

// NaN is handled first because std::clamp would pass it through; infinities end up at 0 or 1.
double clampUnit(double value)
{
    if (std::isnan(value)) {
        return 0.0;
    }
    // Adding 0.0 turns -0.0 into +0.0, which would otherwise print as "-0.0000".
    return std::clamp(value, 0.0, 1.0) + 0.0;
}

QString formatUnit(double value)
{
    // QString::number always writes the C locale's '.', unlike QLocale::toString.
    return QString::number(clampUnit(value), 'f', 4);
}

// Text to double as stored positions allow it: "inf" and "nan" parse in C++
// but can never come from a real page position.
std::optional<double> parseFinite(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString PdfLocator::encodePage(int page)
{
    // Pages below 1 are written as 1, since parsePage() would reject them.
    return kPrefix + QString::number(std::max(page, 1));
}

QString PdfLocator::encodeHighlight(int page, const std::vector<PdfRect> &rects)
{
    // Without boxes the result is the plain page form, with no "&r=" left dangling.
    if (rects.empty()) {
        return encodePage(page);
    }
    QStringList parts;
    parts.reserve(qsizetype(rects.size()));
    for (const PdfRect &rect : rects) {
        // A box of 0.1, 0.2, 0.5, 0.25 is written as "0.1000,0.2000,0.5000,0.2500".
        parts.append(formatUnit(rect.left) + u',' + formatUnit(rect.top) + u','
                     + formatUnit(rect.right) + u',' + formatUnit(rect.bottom));
    }
    return encodePage(page) + kRectsSeparator + parts.join(u';');
}

std::optional<int> PdfLocator::parsePage(const QString &text)
{
    if (!text.startsWith(kPrefix)) {
        return std::nullopt;
    }
    // In "pdf:p=12&r=..." the '&' is at index 8 and the prefix is 6 long, so two characters are
    // taken. Without an '&', a length of -1 takes the rest.
    const qsizetype end = text.indexOf(u'&', kPrefix.size());
    const QString pagePart = text.mid(kPrefix.size(), end < 0 ? -1 : end - kPrefix.size());
    bool ok = false;
    const int page = pagePart.toInt(&ok);
    if (!ok || page <= 0) {
        return std::nullopt;
    }
    return page;
}

std::vector<PdfRect> PdfLocator::parseRects(const QString &text)
{
    std::vector<PdfRect> rects;
    if (!text.startsWith(kPrefix)) {
        return rects;
    }
    // The page number is not checked here; a caller that needs it asks parsePage().
    const qsizetype separator = text.indexOf(kRectsSeparator);
    if (separator < 0) {
        return rects;
    }
    const QString body = text.mid(separator + kRectsSeparator.size());
    if (body.isEmpty()) {
        return rects;
    }
    // A piece without exactly four values is skipped by itself, which also covers the empty piece
    // after a trailing ';'.
    for (const QString &piece : body.split(u';')) {
        const QStringList items = piece.split(u',');
        if (items.size() != 4) {
            continue;
        }
        double values[4];
        bool readable = true;
        // The loop stops at the first unreadable value and leaves the rest of the array unset, so
        // the test below must look at `readable` before the values.
        for (int i = 0; i < 4 && readable; ++i) {
            const std::optional<double> value = parseFinite(items[i]);
            readable = value.has_value();
            values[i] = value.value_or(0.0);
        }
        // Emptiness is judged on the values as written, before clamping.
        if (!readable || !(values[0] < values[2]) || !(values[1] < values[3])) {
            continue;
        }
        // A box reaching past the page is cut to it: a left edge of -0.2 becomes 0.
        rects.push_back(PdfRect{clampUnit(values[0]), clampUnit(values[1]), clampUnit(values[2]),
                                clampUnit(values[3])});
    }
    return rects;
}

} // namespace wren
