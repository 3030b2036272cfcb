#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace wren {

// One message of a chat conversation ("system", "user" or "assistant").
struct AiChatMessage
{
    QString role;
    QString content;

    bool operator==(const AiChatMessage &) const = default;
};

// One streamed answer. Nothing is sent before start(); then `piece` brings each
// non-empty piece of text in order and `ended` comes exactly once, with an
// empty message when the answer is complete or the message for the user when
// it failed. After cancel() nothing more is emitted and the request is dropped.
class AiChatStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void piece(const QString &text);
    void ended(const QString &errorMessage);
};

// A chat-completions endpoint. Every call receives the key, base URL and model
// of the caller's settings; blank ones take the defaults, a blank key fails.
class AiChatClient
{
public:
    virtual ~AiChatClient() = default;

    virtual std::unique_ptr<AiChatStream> streamChat(QString apiKey, QString baseUrl, QList<AiChatMessage> conversation,
                                                     QString model) = 0;
    // True when the endpoint answers a minimal request with status 200; false
    // on any failure but a base URL that cannot be parsed, which throws.
    virtual QCoro::Task<bool> testConnection(QString apiKey, QString baseUrl, QString model) = 0;

    // The system prompt of `mode`, then the passage context.
    std::unique_ptr<AiChatStream> streamExplainText(QString apiKey, QString baseUrl, QString bookTitle, QString chapterTitle,
                                                    std::optional<QString> before, std::optional<QString> after,
                                                    QString mode, QString model, QString selectedText);
    // The two first messages of every conversation about a passage.
    static QList<AiChatMessage> openingMessages(const QString &mode, const QString &bookTitle, const QString &chapterTitle,
                                                const std::optional<QString> &before, const std::optional<QString> &after,
                                                const QString &selectedText);
};

} // namespace wren
