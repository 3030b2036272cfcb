#pragma once

#include "ai_answer_text.h"
#include "ai_chat_client.h"

#include "features/settings/models/app_settings.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace wren {

// A base URL that cannot be read as a URL. Its text is shown to the user.
class AiBaseUrlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The client of an OpenAI-compatible chat-completions endpoint: one POST per
// call, its answer read as server-sent events while it arrives. It keeps no
// state between calls and logs nothing; each request has its own network
// access manager, closed when the request ends in any way.
//
// The key is a bearer token, so it only travels encrypted: https, or plain
// http to this machine (a local model server). Redirects are never followed.
class AiService final : public AiChatClient
{
public:
    struct Options
    {
        Options() = default;
        // Until the request has been sent.
        std::chrono::milliseconds streamConnectTimeout{15000};
        std::chrono::milliseconds testConnectTimeout{10000};
        // Once sent, the longest wait for the next bytes of the answer (or
        // for the head of a connection test): a reasoning model that thinks
        // before it writes still sends its thinking.
        std::chrono::milliseconds idleTimeout{60000};
        // From the start of a streamed answer to its end.
        std::chrono::milliseconds answerTimeout{300000};
    };

    // The longest answer kept (UTF-16 units): the prompts ask for 200 to 400
    // characters, so this is room for a model that ignores them, not more.
    // Past it the answer is cut there and ends with kAnswerCutMessage.
    static constexpr qsizetype kMaxAnswerUnits = 32 * 1024;
    // The most bytes an answer's event stream may take, whatever they carry.
    static constexpr qint64 kMaxStreamBytes = 16 * 1024 * 1024;
    // The longest error body read and the longest detail shown of it.
    static constexpr qint64 kMaxErrorBodyBytes = 16 * 1024;
    static constexpr qsizetype kMaxDetailUnits = 300;

    static const QString kAnswerCutMessage;

    AiService();
    explicit AiService(Options options);

    static AiService &instance();

    std::unique_ptr<AiChatStream> streamChat(QString apiKey, QString baseUrl, QList<AiChatMessage> conversation,
                                             QString model) override;
    QCoro::Task<bool> testConnection(QString apiKey, QString baseUrl, QString model) override;

    static AiAnswerText parseSuggestions(const QString &raw) { return AiAnswerText::parseSuggestions(raw); }
    static QString stripMarkdownMarkers(const QString &text) { return AiAnswerText::stripMarkdownMarkers(text); }

    // The chat-completions URL of a base URL that is not blank: one trailing
    // slash dropped, "/chat/completions" appended unless it ends with it.
    static QString normalizeEndpoint(const QString &baseUrl);

    // Where a request goes: the endpoint of the base URL (the default when
    // blank), or why no request may go there. Throws AiBaseUrlError when the
    // URL cannot be parsed.
    struct Target
    {
        QUrl endpoint;
        // Set when the URL names no host or would send the key in clear.
        QString refusal;
    };
    static Target resolveTarget(const QString &baseUrl);

    // The request bodies, byte for byte.
    static QByteArray chatBody(const QString &model, const QList<AiChatMessage> &conversation);
    static QByteArray testBody(const QString &model);
    // The model sent for a setting: trimmed, or the default when blank.
    static QString effectiveModel(const QString &model);

    // Why a status other than 200 failed: the error message of a JSON error
    // body, else the body's text, else "HTTP <status>"; shortened for display.
    static QString errorDetail(int status, const QByteArray &body);

private:
    Options m_options;
};

} // namespace wren
