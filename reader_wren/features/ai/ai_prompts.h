#pragma once

#include <QString>

#include <optional>

namespace wren {

// The two system prompts and the passage context that opens every
// conversation about a selected passage.
namespace AiPrompts {

// "explore" gives the reading companion's prompt; every other mode the
// reference-book prompt.
QString systemPrompt(const QString &mode);

// One line per part, each ended by a line feed: the book, the chapter and the
// surrounding text when present, then the selected text itself, unchanged.
QString passageContext(const QString &bookTitle, const QString &chapterTitle, const std::optional<QString> &before,
                       const std::optional<QString> &after, const QString &selectedText);

} // namespace AiPrompts

} // namespace wren
