/*
 * Builds the opening system and user messages of a conversation about a passage and hands them to
 * the virtual streamChat(), so an implementation of the client supplies only the transport.
 */
#include "ai_chat_client.h"

#include "ai_prompts.h"

namespace wren {

QList<AiChatMessage> AiChatClient::openingMessages(const QString &mode, const QString &bookTitle,
                                                   const QString &chapterTitle, const std::optional<QString> &before,
                                                   const std::optional<QString> &after, const QString &selectedText)
{
    return {{QStringLiteral("system"), AiPrompts::systemPrompt(mode)},
            {QStringLiteral("user"), AiPrompts::passageContext(bookTitle, chapterTitle, before, after, selectedText)}};
}

// Seven of the nine parameters are plain QString, so swapped arguments still compile; note that
// `mode` comes later here than in openingMessages().
std::unique_ptr<AiChatStream> AiChatClient::streamExplainText(QString apiKey, QString baseUrl, QString bookTitle,
                                                              QString chapterTitle, std::optional<QString> before,
                                                              std::optional<QString> after, QString mode, QString model,
                                                              QString selectedText)
{
    return streamChat(apiKey, baseUrl, openingMessages(mode, bookTitle, chapterTitle, before, after, selectedText), model);
}

} // namespace wren
