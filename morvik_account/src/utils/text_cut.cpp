/*
 * One function caps a text at a number of UTF-16 code units, the other strips both ends by moving
 * two indexes inward.
 */
#include "text_cut.h"

namespace morvik {

QString cutAtCodePoint(const QString &text, qsizetype maxUnits)
{
    if (maxUnits <= 0) {
        return {};
    }
    if (text.size() <= maxUnits) {
        return text;
    }
    qsizetype end = maxUnits;
    // Reading at(end) stays in range, as the text is longer than maxUnits here.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) {
        --end;
    }
    return text.left(end);
}

static bool isTrimmable(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

QString trimUnicode(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text.at(start))) {
        ++start;
    }
    while (end > start && isTrimmable(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace morvik
