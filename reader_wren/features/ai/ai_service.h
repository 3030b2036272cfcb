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
        // Until the request has been sent; the answer itself may take as
        // long as the server streams.
        std::chrono::milliseconds streamConnectTimeout{15000};
        std::chrono::milliseconds testConnectTimeout{10000};
    };

    // The longest error body read and the longest detail shown of it.
    static constexpr qint64 kMaxErrorBodyBytes = 16 * 1024;
    static constexpr qsizetype kMaxDetailUnits = 300;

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
