#pragma once

#include <QString>
#include <QStringList>

namespace wren {

// What the screens show of a raw answer: the text without the trailer of
// suggested follow-up questions and without Markdown emphasis and heading
// marks, and at most three suggested questions.
struct AiAnswerText
{
    QString display;
    QStringList suggestions;

    static constexpr const char *kSuggestionsOpen = "<<<SUGGESTIONS>>>";
    static constexpr const char *kSuggestionsClose = "<<<END>>>";

    // Also for an answer still arriving: an unfinished trailer is hidden from
    // its opening marker on.
    static AiAnswerText parseSuggestions(const QString &raw);
    // Bold, italic, inline code and strike-through marks around a text, and
    // one to six "#" (with the blanks after them) at the start of each line.
    static QString stripMarkdownMarkers(const QString &text);
};

} // namespace wren
