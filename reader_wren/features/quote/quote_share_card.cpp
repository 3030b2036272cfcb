/*
 * Prepares the texts of a quote share card: cleaned titles, dates, shortened names and the copied
 * plain text. The QuoteShareCard functions work only on their arguments, and copyText() combines
 * several of them. The presenter derives its values from its members on each call, clamping
 * numbers to valid enum values and trimming strings.
 */
#include "quote_share_card.h"

#include "utils/text_cut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace wren {

namespace {

// Removes every part from `open` to the first `close` after it; an opening
// bracket without a closing one stays.
QString removeBracketed(QString text, QChar open, QChar close)
{
    // The position stays put after a removal because the rest of the text moves into it. Nested
    // brackets pair with the first closing one: "a(b(c)d)" becomes "ad)".
    qsizetype from = 0;
    while ((from = text.indexOf(open, from)) >= 0) {
        const qsizetype end = text.indexOf(close, from + 1);
        if (end < 0) {
            break;
        }
        text.remove(from, end - from + 1);
    }
    return text;
}

QString cutWithEllipsis(const QString &text, qsizetype limit, qsizetype keep)
{
    // Lengths are UTF-16 units. keep is one below limit in the calls here, leaving room for the
    // ellipsis.
    return text.size() > limit ? morvik::cutAtCodePoint(text, keep) + QStringLiteral("…") : text;
}

template<typename T>
T clampedEnum(int value, int count)
{
    // Requires enumerators numbered from 0 without gaps. With a count of 3, -1 becomes 0 and 9
    // becomes 2.
    return T(std::clamp(value, 0, count - 1));
}

} // namespace

QString QuoteShareCard::cleanBookTitle(const QString &title)
{
    const QString trimmed = morvik::trimUnicode(title);
    QString cleaned = trimmed;
    // Brackets go before the dash cut, so a dash inside them does not shorten the title:
    // "甲（乙——丙）丁" becomes "甲丁".
    cleaned = removeBracketed(cleaned, u'（', u'）');
    cleaned = removeBracketed(cleaned, u'(', u')');
    cleaned = removeBracketed(cleaned, u'【', u'】');
    cleaned = removeBracketed(cleaned, u'〔', u'〕');
    const QString dashes = QStringLiteral("——");
    if (cleaned.contains(dashes)) {
        const QString first = cleaned.left(cleaned.indexOf(dashes));
        if (!morvik::trimUnicode(first).isEmpty()) {
            cleaned = first;
        }
    }
    cleaned = morvik::trimUnicode(cleaned);
    // A title made only of bracketed text, such as "（上）", would end up empty and is shown trimmed
    // instead.
    return cleaned.isEmpty() ? trimmed : cleaned;
}

// Below 100 numbers are read as values: 15 is "十五", 20 is "二十", 42 is "四十二". From 100 on they are
// spelled digit by digit, as years are: 2025 is "二〇二五". Negative numbers count as 0.
QString QuoteShareCard::toChineseNumber(int n)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    const QChar ten = u'十';
    if (n < 0) {
        n = 0;
    }
    if (n < 10) {
        return QString(digits.at(n));
    }
    if (n == 10) {
        return QString(ten);
    }
    if (n < 20) {
        return QString(ten) + digits.at(n - 10);
    }
    if (n < 100) {
        QString text = QString(digits.at(n / 10)) + ten;
        if (n % 10 != 0) {
            text += digits.at(n % 10);
        }
        return text;
    }
    QString text;
    for (const QChar digit : QString::number(n)) {
        text += digits.at(digit.digitValue());
    }
    return text;
}

QString QuoteShareCard::footerDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString QuoteShareCard::verticalDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return toChineseNumber(day.year()) + QStringLiteral(" · ") + toChineseNumber(day.month()) + QStringLiteral("月")
           + toChineseNumber(day.day());
}

QStringList QuoteShareCard::graphemes(const QString &text)
{
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary() returns -1 past the end, which stops the loop; empty text gives an empty
    // list. Splitting at graphemes keeps surrogate pairs and combining marks together.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        parts.append(text.mid(start, end - start));
        start = end;
    }
    return parts;
}

QString QuoteShareCard::inkTitle(const QString &cleanTitle)
{
    // Eight units stay whole; nine are cut to seven plus the ellipsis.
    return cutWithEllipsis(cleanTitle, 8, 7);
}

double QuoteShareCard::inkTitleSize(const QString &cleanTitle)
{
    const qsizetype length = cleanTitle.size();
    // Measured on the title before shortening: 4 units give 22, 5 or 6 give 19, anything longer
    // 16.5.
    return length <= 4 ? 22 : length <= 6 ? 19 : 16.5;
}

QString QuoteShareCard::inkAuthor(const QString &author)
{
    return cutWithEllipsis(author, 6, 5);
}

QString QuoteShareCard::copyText(const QString &quote, const QString &bookTitle, const QString &author,
                                 const std::optional<QString> &chapterTitle, const QDateTime &date)
{
    QString text = morvik::trimUnicode(quote) + QStringLiteral("\n\n");
    text += QStringLiteral("——《") + cleanBookTitle(bookTitle) + QStringLiteral("》") + morvik::trimUnicode(author);
    QStringList meta;
    // A blank chapter is left out of the list, so the join leaves no stray separator.
    if (chapterTitle && !morvik::trimUnicode(*chapterTitle).isEmpty()) {
        meta.append(morvik::trimUnicode(*chapterTitle));
    }
    meta.append(footerDate(date));
    meta.append(QStringLiteral("摘自Wrenly"));
    return text + QLatin1Char('\n') + meta.join(QStringLiteral(" · "));
}

QuoteCardStyle QuoteCardPresenter::style() const
{
    // The literal counts must match the number of layouts and fonts, or a new last choice would be
    // clamped away.
    return {clampedEnum<QuoteCardLayout>(m_layout, 3), clampedEnum<QuoteCardFont>(m_font, 3),
            clampedEnum<QuoteCardBgColor>(m_bgColor, kQuoteCardBgColorCount)};
}

QString QuoteCardPresenter::shownQuote() const
{
    return morvik::trimUnicode(m_quote);
}

bool QuoteCardPresenter::hasChapter() const
{
    // Tests the trimmed text, so a chapter of only spaces counts as none.
    return !shownChapter().isEmpty();
}

QString QuoteCardPresenter::shownChapter() const
{
    return morvik::trimUnicode(m_chapterTitle);
}

bool QuoteCardPresenter::hasAuthor() const
{
    return !shownAuthor().isEmpty();
}

QString QuoteCardPresenter::shownAuthor() const
{
    return morvik::trimUnicode(m_author);
}

} // namespace wren
