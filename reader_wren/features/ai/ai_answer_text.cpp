/*
 * Splits a raw answer into display text and suggested questions, and strips Markdown marks from
 * both. parseSuggestions() looks for a complete trailer first; without one it cuts at a lone
 * opening marker and offers no questions. The compiled mark patterns are one constant set shared
 * by all calls.
 */
#include "ai_answer_text.h"

#include "utils/text_cut.h"

#include <QRegularExpression>

namespace wren {

namespace {

// White space as the answer's producers mean it (ECMAScript's \s): unlike
// PCRE's it holds U+FEFF and not U+0085.
#define AI_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
// AI_SPACE is a class body without brackets, so it can be negated here and joined with other
// characters in the numbering pattern.
#define AI_NON_SPACE "[^" AI_SPACE "]"

struct Patterns
{
    QRegularExpression boldStar{QStringLiteral("\\*\\*([^*\\n]+?)\\*\\*")};
    // Text must touch both marks, so the stars in "2 * 3 * 4" stay.
    QRegularExpression italicStar{QStringLiteral("\\*(" AI_NON_SPACE "(?:[^*\\n]*" AI_NON_SPACE ")?)\\*")};
    QRegularExpression boldUnderscore{QStringLiteral("__([^_\\n]+?)__")};
    QRegularExpression italicUnderscore{QStringLiteral("_(" AI_NON_SPACE "(?:[^_\\n]*" AI_NON_SPACE ")?)_")};
    QRegularExpression inlineCode{QStringLiteral("`([^`\\n]+?)`")};
    QRegularExpression strikeThrough{QStringLiteral("~~([^~\\n]+?)~~")};
    // A line starts after any of the four line terminators, as in ECMAScript.
    QRegularExpression headingMarks{QStringLiteral("(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))#{1,6}[ \\t]*")};
};

const Patterns &patterns()
{
    static const Patterns built;
    return built;
}

} // namespace

QString AiAnswerText::stripMarkdownMarkers(const QString &text)
{
    const Patterns &p = patterns();
    QString result = text;
    // Bold must go before italic: the italic pattern would take "**a**" as one pair around "*a*"
    // and leave that behind.
    for (const QRegularExpression *pattern :
         {&p.boldStar, &p.italicStar, &p.boldUnderscore, &p.italicUnderscore, &p.inlineCode, &p.strikeThrough}) {
        result.replace(*pattern, QStringLiteral("\\1"));
    }
    result.remove(p.headingMarks);
    return result;
}

AiAnswerText AiAnswerText::parseSuggestions(const QString &raw)
{
    // The lazy group stops at the first closing marker, and the dot option lets the questions span
    // several lines.
    static const QRegularExpression trailer(QStringLiteral("<<<SUGGESTIONS>>>(.*?)<<<END>>>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression numbering(QStringLiteral("^[0-9.、\\-" AI_SPACE "]+"));
    const QString open = QLatin1String(kSuggestionsOpen);

    AiAnswerText result;
    const QRegularExpressionMatch first = trailer.match(raw);
    if (!first.hasMatch()) {
        const qsizetype cut = raw.indexOf(open);
        const QString shown = cut >= 0 ? raw.left(cut) : raw;
        result.display = stripMarkdownMarkers(morvik::trimUnicode(shown));
        return result;
    }
    QString rest = raw;
    // Every complete trailer leaves the display text, but only the first supplies questions.
    rest.remove(trailer);
    result.display = stripMarkdownMarkers(morvik::trimUnicode(rest));
    const QStringList pieces = first.captured(1).split(QLatin1Char('|'));
    for (const QString &piece : pieces) {
        // Marks go before numbering, so "**1. Why?**" becomes "1. Why?" and then "Why?".
        QString question = stripMarkdownMarkers(morvik::trimUnicode(piece));
        question.remove(numbering);
        // A question over 25 UTF-16 units is dropped whole and does not count toward the three.
        if (!question.isEmpty() && question.size() <= 25) {
            result.suggestions.append(question);
            if (result.suggestions.size() == 3) {
                break;
            }
        }
    }
    return result;
}

} // namespace wren
