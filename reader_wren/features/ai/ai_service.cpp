/*
 * Sends chat requests to the configured endpoint and turns what comes back into pieces of text and
 * one closing message. A stream does nothing until it is started; from then on network signals and
 * three timers drive it, and the first outcome closes everything and is reported once. An empty
 * closing message means success, any other is text for the user. The connection test sends a tiny
 * request and waits just for the status. Both resolve the address first, so a refused one never
 * receives the key.
 */
#include "ai_service.h"

#include "sse_event_reader.h"

#include "utils/ordered_json.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace wren {

namespace {

const QString kConnectFailed = QStringLiteral("网络连接失败，请检查 Base URL 是否正确：");

// Accepts the name localhost in any case and literal loopback addresses. No name is looked up, so
// another host name that resolves to this machine counts as remote.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Why a request failed, in words for the user; never the URL, which Qt's own
// texts repeat.
QString describeNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝了连接");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器提前关闭了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("安全连接失败（证书或 TLS 错误）");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("网络不可用");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("代理服务器连接失败");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("服务器的响应不符合 HTTP 协议");
    default:
        return QStringLiteral("网络错误（代码 %1）").arg(int(error));
    }
}

QNetworkRequest baseRequest(const QUrl &endpoint, const QString &key)
{
    QNetworkRequest request(endpoint);
    // A redirect would carry the key to wherever the server points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Answers bypass the cache in both directions and cookies are neither sent nor stored, so one
    // request leaves nothing behind for the next.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setRawHeader("authorization", "Bearer " + key.toUtf8());
    return request;
}

// Gives 0 while no status has arrived, because an unset attribute converts to 0. Callers read 0 as
// "no HTTP answer".
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Strings come out without quotes, other values as JSON text, so an error given as the number 42
// still shows as 42.
QString jsonValueText(const morvik::OrderedJson &value)
{
    if (value.is_string()) {
        return morvik::toQString(value.get<std::string>());
    }
    return QString::fromUtf8(morvik::dumpJson(value));
}

// One streamed chat request over its own network access manager.
class NetworkChatStream final : public AiChatStream
{
    Q_OBJECT
public:
    // Wires the timers but starts none. The base URL is kept as given and resolved in start(),
    // where a bad one can be reported through ended().
    NetworkChatStream(QString key, QString baseUrl, QList<AiChatMessage> conversation, QString model,
                      AiService::Options options)
        : m_key(morvik::trimUnicode(key))
        , m_baseUrl(std::move(baseUrl))
        , m_conversation(std::move(conversation))
        , m_model(AiService::effectiveModel(model))
        , m_options(options)
    {
        m_connectTimer.setSingleShot(true);
        connect(&m_connectTimer, &QTimer::timeout, this, [this] {
            end(kConnectFailed + QStringLiteral("连接超时（%1 秒）").arg(seconds(m_options.streamConnectTimeout)));
        });
        m_idleTimer.setSingleShot(true);
        connect(&m_idleTimer, &QTimer::timeout, this, [this] {
            end(QStringLiteral("AI 服务器 %1 秒没有回应，已停止等待").arg(seconds(m_options.idleTimeout)));
        });
        m_answerTimer.setSingleShot(true);
        connect(&m_answerTimer, &QTimer::timeout, this, [this] {
            end(QStringLiteral("AI 回答超过 %1 秒仍未结束，已停止接收").arg(seconds(m_options.answerTimeout)));
        });
    }

    // Closes the request without emitting ended().
    ~NetworkChatStream() override { shutDown(); }

    void start() override
    {
        // A second start, or a start after cancel(), does nothing.
        if (m_started || m_over) {
            return;
        }
        m_started = true;
        if (m_key.isEmpty()) {
            endSoon(QStringLiteral("未配置 API Key"));
            return;
        }
        AiService::Target target;
        // A URL that cannot be parsed becomes a closing message here, whereas testConnection()
        // lets the exception reach its caller.
        try {
            target = AiService::resolveTarget(m_baseUrl);
        } catch (const AiBaseUrlError &error) {
            endSoon(QString::fromUtf8(error.what()));
            return;
        }
        if (!target.refusal.isEmpty()) {
            endSoon(kConnectFailed + target.refusal);
            return;
        }
        QNetworkRequest request = baseRequest(target.endpoint, m_key);
        request.setRawHeader("accept", "text/event-stream");
        m_network = std::make_unique<QNetworkAccessManager>();
        m_reply = m_network->post(request, AiService::chatBody(m_model, m_conversation));
        // Once the request is out, the wait for a connection gives way to the wait for an answer.
        connect(m_reply, &QNetworkReply::requestSent, this, [this] {
            m_connectTimer.stop();
            m_idleTimer.start(m_options.idleTimeout);
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            // The answer's head extends the wait, but must not start it: a timer that is not
            // running has either not begun or been stopped.
            if (m_idleTimer.isActive()) {
                m_idleTimer.start(m_options.idleTimeout);
            }
        });
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkChatStream::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkChatStream::onFinished);
        m_connectTimer.start(m_options.streamConnectTimeout);
        m_answerTimer.start(m_options.answerTimeout);
    }

    void cancel() override
    {
        // Set without emitting, so a cancelled stream never reports an end, not even one that
        // endSoon() has already queued.
        m_over = true;
        shutDown();
    }

private:
    // Dividing by 1000.0 keeps fractions: 15000 ms gives 15 and 1500 ms gives 1.5.
    static QString seconds(std::chrono::milliseconds span) { return QString::number(span.count() / 1000.0); }

    void endSoon(const QString &message)
    {
        // Queued so that ended() is not emitted from within start(), while the caller may still be
        // busy with the stream. If the stream is destroyed first, Qt drops the call.
        QMetaObject::invokeMethod(this, [this, message] { end(message); }, Qt::QueuedConnection);
    }

    // Emitting may destroy this stream: nothing touches it afterwards.
    void end(const QString &message)
    {
        if (m_over) {
            return;
        }
        // Set before shutting down and emitting, so a timer or signal that follows finds the
        // stream over and reports nothing more.
        m_over = true;
        shutDown();
        Q_EMIT ended(message);
    }

    // May run more than once: the destructor calls it again after end() or cancel().
    void shutDown()
    {
        m_connectTimer.stop();
        m_idleTimer.stop();
        m_answerTimer.stop();
        if (m_reply) {
            // Aborting emits finished() at once; without the disconnect that would lead back into
            // onFinished().
            m_reply->disconnect(this);
            m_reply->abort();
        }
        if (m_network) {
            // The manager owns the reply, and this may be running inside one of the reply's own
            // signals, so deletion waits for the event loop. Releasing the pointer makes a
            // repeated call skip this step.
            m_network.release()->deleteLater();
        }
    }

    void readStatus()
    {
        // Read until it is known and then kept, so all chunks of one answer are treated alike.
        if (m_status == 0 && m_reply) {
            m_status = statusOf(m_reply);
        }
    }

    // False when the stream ended or was dropped while the pieces went out.
    bool deliver(const QByteArray &bytes)
    {
        // Counts raw bytes before parsing, so events that carry no text use up the limit too.
        // Exactly the limit still passes.
        m_streamBytes += bytes.size();
        if (m_streamBytes > AiService::kMaxStreamBytes) {
            end(QStringLiteral("AI 返回的数据过多（超过 %1 MiB），已停止接收").arg(AiService::kMaxStreamBytes >> 20));
            return false;
        }
        const SseEventReader::Feed feed = m_reader.feed(bytes);
        for (const QString &warning : feed.warnings) {
            qDebug().noquote() << QStringLiteral("[AiService] SSE parse warning: ") + warning;
        }
        // A receiver may destroy or cancel the stream while it handles a piece. The guard is
        // tested before m_over, which cannot be read once the object is gone.
        QPointer<NetworkChatStream> self(this);
        for (const QString &text : feed.pieces) {
            // With 32760 units already kept of 32768, a piece of 20 is cut to at most 8. An answer
            // of exactly 32768 is left whole; it takes a further piece to trigger the cut.
            const qsizetype room = AiService::kMaxAnswerUnits - m_answerUnits;
            const QString kept = text.size() <= room ? text : morvik::cutAtCodePoint(text, room);
            m_answerUnits += kept.size();
            if (!kept.isEmpty()) {
                Q_EMIT piece(kept);
                if (!self || m_over) {
                    return false;
                }
            }
            if (kept.size() < text.size()) {
                end(AiService::kAnswerCutMessage);
                return false;
            }
        }
        // Checked after the pieces, so text that arrived in the same chunk ahead of an error or
        // the end mark still reaches the user.
        if (feed.error) {
            end(*feed.error);
            return false;
        }
        if (feed.done) {
            end(QString());
            return false;
        }
        return true;
    }

    // True once the error body has all that will be read of it.
    bool collectErrorBody(const QByteArray &bytes)
    {
        // Takes just what still fits: with 16000 bytes held of 16384, the next chunk adds at most
        // 384. The size never passes the limit, so the length given to left() is never negative.
        m_errorBody.append(bytes.left(AiService::kMaxErrorBodyBytes - m_errorBody.size()));
        return m_errorBody.size() >= AiService::kMaxErrorBodyBytes;
    }

    void endWithErrorBody()
    {
        end(QStringLiteral("AI 请求失败 (") + AiService::errorDetail(m_status, m_errorBody) + QLatin1Char(')'));
    }

    void onReadyRead()
    {
        m_connectTimer.stop();
        // Each arrival restarts the idle wait, so a slow answer is bounded by the answer timer
        // instead.
        m_idleTimer.start(m_options.idleTimeout);
        readStatus();
        if (m_status == 200) {
            // The result can be ignored because nothing follows; the stream may no longer exist at
            // this point.
            deliver(m_reply->readAll());
            return;
        }
        // The rest of a long error body is never read: its start says what went wrong.
        if (collectErrorBody(m_reply->readAll())) {
            endWithErrorBody();
        }
    }

    void onFinished()
    {
        m_connectTimer.stop();
        if (m_over) {
            return;
        }
        readStatus();
        const QNetworkReply::NetworkError error = m_reply->error();
        // Without a status there was no HTTP answer, so the network error is the one explanation
        // available.
        if (m_status == 0) {
            end(kConnectFailed + describeNetworkError(error));
            return;
        }
        if (m_status == 200) {
            // Handles what is still unread. False means the stream has already ended or is gone,
            // so no member may be used after it.
            if (!deliver(m_reply->readAll())) {
                return;
            }
            // An answer that closes without an end mark counts as complete unless the network
            // reports an error. Pieces sent before an interruption are not taken back.
            end(error == QNetworkReply::NoError ? QString()
                                                : QStringLiteral("AI 回答中断：") + describeNetworkError(error));
            return;
        }
        // Redirects end up here as well, since they are not followed: a 302 with an empty body is
        // reported as HTTP 302.
        collectErrorBody(m_reply->readAll());
        endWithErrorBody();
    }

    QString m_key;
    QString m_baseUrl;
    QList<AiChatMessage> m_conversation;
    QString m_model;
    AiService::Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Belongs to m_network; the guard becomes null once the reply is deleted with it.
    QPointer<QNetworkReply> m_reply;
    QTimer m_connectTimer;
    QTimer m_idleTimer;
    QTimer m_answerTimer;
    SseEventReader m_reader;
    QByteArray m_errorBody;
    qint64 m_streamBytes = 0;
    // UTF-16 units passed on to the receiver, counted apart from the raw bytes in m_streamBytes.
    qsizetype m_answerUnits = 0;
    int m_status = 0;
    bool m_started = false;
    // Set by end() or cancel() and never cleared, so a stream serves one request.
    bool m_over = false;
};

// Resolves once the answer's head has arrived, the request failed, the
// connection time-out passed or, once sent, the idle time-out.
class HeadWatch final : public QObject
{
    Q_OBJECT
public:
    // One timer serves both waits: it starts with the connection time-out and is restarted with
    // the idle time-out when the request is sent.
    HeadWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { settle(0); });
        // A server that takes the request and never answers fails the test too.
        connect(reply, &QNetworkReply::requestSent, this, [this, idleTimeout] { m_timer.start(idleTimeout); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { settle(statusOf(reply)); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { settle(statusOf(reply)); });
        m_timer.start(connectTimeout);
    }

    bool isSettled() const { return m_settled; }
    int status() const { return m_status; }

Q_SIGNALS:
    void settled();

private:
    void settle(int status)
    {
        // The first outcome stands. The finished() that follows the head, or that an abort causes,
        // changes nothing.
        if (m_settled) {
            return;
        }
        m_settled = true;
        m_status = status;
        m_timer.stop();
        Q_EMIT settled();
    }

    QTimer m_timer;
    bool m_settled = false;
    int m_status = 0;
};

} // namespace

const QString AiService::kAnswerCutMessage = QStringLiteral("AI 回答过长，超出的部分已截断");

AiService::AiService()
    : AiService(Options())
{
}

AiService::AiService(Options options)
    : m_options(options)
{
}

AiService &AiService::instance()
{
    static AiService service;
    return service;
}

QString AiService::normalizeEndpoint(const QString &baseUrl)
{
    QString url = morvik::trimUnicode(baseUrl);
    // Dropping the slash first lets a full endpoint with a trailing slash be recognised instead of
    // getting the path twice. A base ending in /v1/ becomes /v1/chat/completions.
    if (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    if (!url.endsWith(QLatin1String("/chat/completions"))) {
        url += QLatin1String("/chat/completions");
    }
    return url;
}

AiService::Target AiService::resolveTarget(const QString &baseUrl)
{
    const QString base = morvik::trimUnicode(baseUrl).isEmpty() ? AppSettings::kDefaultAiBaseUrl : baseUrl;
    // Strict mode rejects a malformed address, where the tolerant default would try to repair it.
    const QUrl url(normalizeEndpoint(base), QUrl::StrictMode);
    if (!url.isValid()) {
        throw AiBaseUrlError("Base URL 格式不正确，无法解析");
    }
    Target target;
    // Filled in even when the target is refused, so callers have to check the refusal before using
    // it.
    target.endpoint = url;
    const QString scheme = url.scheme().toLower();
    // An address typed without a scheme, such as a bare host and path, parses as a relative URL
    // with no host. It is therefore refused here and does not throw.
    if (url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        target.refusal = QStringLiteral("地址需以 https:// 开头并包含主机名");
    } else if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) {
        target.refusal = QStringLiteral("仅支持 https 地址（本机服务可用 http），以免密钥被明文发送");
    }
    return target;
}

QString AiService::effectiveModel(const QString &model)
{
    const QString trimmed = morvik::trimUnicode(model);
    return trimmed.isEmpty() ? AppSettings::kDefaultAiModel : trimmed;
}

QByteArray AiService::chatBody(const QString &model, const QList<AiChatMessage> &conversation)
{
    morvik::OrderedJson messages = morvik::OrderedJson::array();
    for (const AiChatMessage &message : conversation) {
        morvik::OrderedJson entry = morvik::OrderedJson::object();
        entry["role"] = message.role.toStdString();
        entry["content"] = message.content.toStdString();
        messages.push_back(std::move(entry));
    }
    morvik::OrderedJson body = morvik::OrderedJson::object();
    body["model"] = model.toStdString();
    body["messages"] = std::move(messages);
    // Has to stay true, as the answer is read as an event stream.
    body["stream"] = true;
    body["temperature"] = 0.3;
    return morvik::dumpJson(body);
}

QByteArray AiService::testBody(const QString &model)
{
    morvik::OrderedJson hello = morvik::OrderedJson::object();
    hello["role"] = "user";
    hello["content"] = "Hi";
    morvik::OrderedJson body = morvik::OrderedJson::object();
    body["model"] = model.toStdString();
    body["messages"] = morvik::OrderedJson::array({hello});
    // The test looks at nothing but the status, so a few tokens are enough.
    body["max_tokens"] = 5;
    body["stream"] = false;
    return morvik::dumpJson(body);
}

// With status 401, an error object whose message is "bad key" gives that message, one without a
// message gives the object as JSON, and JSON with no error member gives HTTP 401.
QString AiService::errorDetail(int status, const QByteArray &body)
{
    QString detail = QStringLiteral("HTTP %1").arg(status);
    if (const std::optional<morvik::OrderedJson> json = morvik::parseJson(body)) {
        if (json->is_object()) {
            const auto error = json->find("error");
            if (error != json->end() && !error->is_null()) {
                detail = jsonValueText(*error);
                if (error->is_object()) {
                    const auto message = error->find("message");
                    if (message != error->end() && !message->is_null()) {
                        detail = jsonValueText(*message);
                    }
                }
            }
        }
    } else if (!body.isEmpty()) {
        // Also reached by a JSON body cut off at the size limit, since it no longer parses.
        detail = QString::fromUtf8(body);
    }
    detail = morvik::trimUnicode(detail);
    // The ellipsis comes on top of the limit, so the result can be one unit longer.
    if (detail.size() > kMaxDetailUnits) {
        detail = morvik::cutAtCodePoint(detail, kMaxDetailUnits) + QStringLiteral("…");
    }
    return detail.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : detail;
}

std::unique_ptr<AiChatStream> AiService::streamChat(QString apiKey, QString baseUrl, QList<AiChatMessage> conversation,
                                                    QString model)
{
    // The stream gets its own copy of the options and is not started; later failures arrive
    // through its ended() signal.
    return std::make_unique<NetworkChatStream>(apiKey, baseUrl, conversation, model, m_options);
}

// Arguments are taken by value because the coroutine outlives the call. A URL that cannot be
// parsed throws when the task is awaited.
QCoro::Task<bool> AiService::testConnection(QString apiKey, QString baseUrl, QString model)
{
    const QString key = morvik::trimUnicode(apiKey);
    if (key.isEmpty()) {
        co_return false;
    }
    const Target target = resolveTarget(baseUrl);
    if (!target.refusal.isEmpty()) {
        co_return false;
    }
    // Declared before the watch and so destroyed after it, together with the reply it owns.
    auto network = std::make_unique<QNetworkAccessManager>();
    QPointer<QNetworkReply> reply = network->post(baseRequest(target.endpoint, key), testBody(effectiveModel(model)));
    HeadWatch watch(reply, m_options.testConnectTimeout, m_options.idleTimeout);
    // Waiting for a signal that has already been emitted would never finish.
    if (!watch.isSettled()) {
        co_await qCoro(&watch, &HeadWatch::settled);
    }
    if (reply) {
        // The head was enough, so the rest of the answer is dropped.
        reply->abort();
    }
    co_return watch.status() == 200;
}

} // namespace wren

#include "ai_service.moc"
