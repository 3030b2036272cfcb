/*
 * Resolves the choices of a quote card template into colours and font families. The palette is a
 * table built on first use and indexed by the background's enum value, so callers share references
 * into it. Styles themselves are small values, and copyWith() produces a changed one without
 * touching the original.
 */
#include "quote_card_style.h"

#include <array>

namespace wren {

namespace {

QuoteBgConfig config(QuoteCardBgColor bg, const char *label, QRgb background, QRgb text, QRgb subText, QRgb divider,
                     QRgb accent, bool dark)
{
    // QColor ignores the alpha byte of a QRgb and makes the colour opaque, so the table can use
    // plain 0xRRGGBB values.
    return {bg,          QString::fromUtf8(label), QColor(background), QColor(text), QColor(subText), QColor(divider),
            QColor(accent), dark};
}

} // namespace

const QuoteBgConfig &QuoteBgConfig::of(QuoteCardBgColor bgColor)
{
    using B = QuoteCardBgColor;
    // Rows must follow the enum's order: lightGrey has value 2 and reads the third row. A new
    // colour needs a row and a higher count; a value past the end makes at() throw.
    static const std::array<QuoteBgConfig, kQuoteCardBgColorCount> configs{
        config(B::paperWhite, "素纸白", 0xFCFAF6, 0x1E1E1E, 0x757069, 0xE8E2D5, 0xBC513B, false),
        config(B::warmRice, "暖米黄", 0xF6F1E5, 0x2C2822, 0x787265, 0xE2DAC8, 0x9E4B37, false),
        config(B::lightGrey, "浅灰", 0xF0F1F2, 0x212529, 0x79818B, 0xDCE0E5, 0x4A5568, false),
        config(B::pureWhite, "纯白", 0xFFFFFF, 0x111111, 0x888888, 0xEAEAEA, 0xBC513B, false),
        config(B::deepInk, "玄墨黑", 0x151618, 0xEDEDED, 0x8F9399, 0x2E3035, 0xD9735E, true),
        config(B::softGreen, "豆绿", 0xEAF2E8, 0x1E3321, 0x677E6A, 0xCEE0CC, 0x388E3C, false),
        config(B::mistBlue, "烟蓝", 0xE6EEF4, 0x1D2C3A, 0x6A7E91, 0xCADAE7, 0x2C6D9E, false),
        config(B::softPink, "淡粉", 0xF9EBEB, 0x3A1F24, 0x8E6A70, 0xE8D0D3, 0xBC513B, false),
    };
    return configs.at(std::size_t(bgColor));
}

QString quoteCardFontFamily(QuoteCardFont font)
{
    switch (font) {
    case QuoteCardFont::serif:
        return quoteCardSerifFamily();
    case QuoteCardFont::kai:
        // Debian's fonts-lxgw-wenkai.
        return QStringLiteral("LXGW WenKai");
    case QuoteCardFont::system:
        break;
    }
    return {};
}

QString quoteCardSerifFamily()
{
    // Source Han Serif under the name Debian's fonts-noto-cjk gives the same design.
    return QStringLiteral("Noto Serif CJK SC");
}

QuoteCardStyle QuoteCardStyle::copyWith(const Changes &changes) const
{
    // Unset fields keep the current choice: changing only the font to kai on a default style gives
    // classic, kai, paperWhite.
    return {changes.layout.value_or(layout), changes.font.value_or(font), changes.bgColor.value_or(bgColor)};
}

} // namespace wren
