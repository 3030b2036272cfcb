/*
 * Cleans text taken from books before it is shown, by stripping characters, collapsing white space
 * and replacing what is left over, in that order.
 */
#include "library_text.h"

#include "utils/text_cut.h"

namespace wren {

const QRegularExpression &scriptWhiteSpaceRuns()
{
    static const QRegularExpression runs(
        QStringLiteral(R"re([\s\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+)re"),
        QRegularExpression::UseUnicodePropertiesOption);
    return runs;
}

QString withoutInvisibleControls(QString text)
{
    const auto invisible = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2060 && u <= 0x2064)
               || (u >= 0x2066 && u <= 0x2069) || u == 0x061C || u == 0xFEFF;
    };
    text.removeIf(invisible);
    return text;
}

QString shownBookText(const QString &text)
{
    // Invisible characters go first, so U+FEFF, which also counts as white space, vanishes instead
    // of leaving a blank. White space is collapsed before the loop so that tabs and line breaks
    // become blanks, not "_": "a", tab, "<b" ends as "a _b".
    QString shown = morvik::trimUnicode(withoutInvisibleControls(text).replace(scriptWhiteSpaceRuns(), QStringLiteral(" ")));
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            c = QLatin1Char('_');
        }
    }
    return shown;
}

} // namespace wren
