#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace wren {

// The three choices of a quote card's template, each in the order the
// template picker shows them.
enum class QuoteCardLayout { classic, inkWhite, pure };
enum class QuoteCardFont { system, serif, kai };
enum class QuoteCardBgColor { paperWhite, warmRice, lightGrey, pureWhite, deepInk, softGreen, mistBlue, softPink };

inline constexpr int kQuoteCardBgColorCount = 8;

// The colours of one background.
struct QuoteBgConfig
{
    QuoteCardBgColor bgColor;
    QString label;
    QColor background;
    QColor textColor;
    QColor subTextColor;
    QColor dividerColor;
    QColor accentColor;
    bool isDark;

    static const QuoteBgConfig &of(QuoteCardBgColor bgColor);
};

// The font family of the passage: empty for the platform's default.
QString quoteCardFontFamily(QuoteCardFont font);
// The serif family of the card's fixed serif texts (title, author, marks).
QString quoteCardSerifFamily();

// A template: layout, font and background. Every share sheet starts with the
// default; styles are never stored.
struct QuoteCardStyle
{
    QuoteCardLayout layout = QuoteCardLayout::classic;
    QuoteCardFont font = QuoteCardFont::system;
    QuoteCardBgColor bgColor = QuoteCardBgColor::paperWhite;

    struct Changes
    {
        std::optional<QuoteCardLayout> layout;
        std::optional<QuoteCardFont> font;
        std::optional<QuoteCardBgColor> bgColor;
    };
    QuoteCardStyle copyWith(const Changes &changes) const;
    const QuoteBgConfig &bgConfig() const { return QuoteBgConfig::of(bgColor); }

    bool operator==(const QuoteCardStyle &) const = default;
};

} // namespace wren
