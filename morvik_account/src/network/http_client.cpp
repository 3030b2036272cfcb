#include "http_client.h"

#include "form_body.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <vector>

namespace morvik {

namespace {

const char *kindName(HttpFailure::Kind kind)
{
    switch (kind) {
    case HttpFailure::Kind::ConnectTimeout:
        return "connection timeout";
    case HttpFailure::Kind::SendTimeout:
        return "send timeout";
    case HttpFailure::Kind::ReceiveTimeout:
        return "receive timeout";
    case HttpFailure::Kind::BadCertificate:
        return "bad certificate";
    case HttpFailure::Kind::BadResponse:
        return "bad response";
    case HttpFailure::Kind::Cancelled:
        return "cancelled";
    case HttpFailure::Kind::ConnectionError:
        return "connection error";
    case HttpFailure::Kind::ReplyTooLarge:
        return "reply too large";
    case HttpFailure::Kind::DeadlineExceeded:
        return "deadline exceeded";
    case HttpFailure::Kind::Unknown:
        break;
    }
    return "unknown";
}

bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// Aborting from inside one of the reply's own signals would finish the request,
// and so resume the awaiting coroutine, in the middle of that emission; the
// abort waits for the event loop instead. A reply deleted meanwhile drops it.
void abortSoon(QNetworkReply *reply)
{
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

// The coroutine frame that owns these connections can end before the reply is
// deleted; nothing may call into it after that.
class Connections
{
public:
    Connections() = default;
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;
    ~Connections()
    {
        for (const QMetaObject::Connection &connection : m_connections) {
            QObject::disconnect(connection);
        }
    }

    void operator+=(QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

// Arms the time limits around one reply. Connecting lasts until the first
// body byte goes out; sending until the request is fully written; receiving
// restarts with every byte that arrives; the deadline runs from the start to
// the end whatever arrives. Qt reports no progress for a request without a
// body, so there the receive limit runs from the start alongside the connect
// limit.
class Watchdog
{
public:
    Watchdog(QNetworkReply *reply, const HttpClientOptions &options, std::optional<std::chrono::milliseconds> deadline,
             bool hasBody)
        : m_reply(reply)
    {
        arm(m_connect, options.connectTimeout, HttpFailure::Kind::ConnectTimeout);
        arm(m_send, options.sendTimeout, HttpFailure::Kind::SendTimeout);
        arm(m_receive, options.receiveTimeout, HttpFailure::Kind::ReceiveTimeout);
        arm(m_deadline, deadline, HttpFailure::Kind::DeadlineExceeded);
        start(m_deadline);
        start(m_connect);
        if (!hasBody) {
            m_sent = true;
            start(m_receive);
        }
        m_connections += QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) {
            if (sent > 0) {
                connected();
                if (!m_sent) {
                    start(m_send);
                }
            }
        });
        m_connections += QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { requestSent(); });
        const auto received = [this] {
            connected();
            requestSent();
            start(m_receive);
        };
        m_connections += QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, received);
        m_connections += QObject::connect(reply, &QNetworkReply::readyRead, reply, received);
        m_connections += QObject::connect(reply, &QNetworkReply::downloadProgress, reply, received);
    }

    std::optional<HttpFailure::Kind> expired() const { return m_expired; }

private:
    void arm(std::unique_ptr<QTimer> &timer, std::optional<std::chrono::milliseconds> limit,
             HttpFailure::Kind kind)
    {
        if (!limit || limit->count() <= 0) {
            return;
        }
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setInterval(*limit);
        QObject::connect(timer.get(), &QTimer::timeout, m_reply, [this, kind] {
            if (!m_expired) {
                m_expired = kind;
                abortSoon(m_reply);
            }
        });
    }

    static void start(const std::unique_ptr<QTimer> &timer)
    {
        if (timer) {
            timer->start();
        }
    }

    static void stop(const std::unique_ptr<QTimer> &timer)
    {
        if (timer) {
            timer->stop();
        }
    }

    void connected()
    {
        if (!m_connected) {
            m_connected = true;
            stop(m_connect);
        }
    }

    void requestSent()
    {
        connected();
        if (!m_sent) {
            m_sent = true;
            stop(m_send);
            start(m_receive);
        }
    }

    QNetworkReply *m_reply;
    std::unique_ptr<QTimer> m_connect;
    std::unique_ptr<QTimer> m_send;
    std::unique_ptr<QTimer> m_receive;
    std::unique_ptr<QTimer> m_deadline;
    Connections m_connections;
    bool m_connected = false;
    bool m_sent = false;
    std::optional<HttpFailure::Kind> m_expired;
};

// Takes the body out of the reply as it arrives, so that Qt never holds more
// than one read's worth, and gives up once it outgrows the cap: on an announced
// length before the first byte, otherwise when the bytes themselves pass it.
class BodyReader
{
public:
    BodyReader(QNetworkReply *reply, std::optional<qint64> cap)
        : m_reply(reply)
        , m_cap(cap)
    {
        if (!m_cap) {
            return;
        }
        m_connections += QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && announced.toLongLong() > *m_cap) {
                overflow();
            }
        });
        m_connections += QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
    }

    bool overflowed() const { return m_overflowed; }

    QByteArray finish()
    {
        take();
        return std::move(m_body);
    }

private:
    void take()
    {
        if (m_overflowed) {
            return;
        }
        m_body += m_reply->readAll();
        if (m_cap && m_body.size() > *m_cap) {
            overflow();
        }
    }

    void overflow()
    {
        m_overflowed = true;
        m_body.clear();
        m_body.squeeze();
        abortSoon(m_reply);
    }

    QNetworkReply *m_reply;
    std::optional<qint64> m_cap;
    QByteArray m_body;
    bool m_overflowed = false;
    Connections m_connections;
};

// Qt opens the socket of a direct plain-HTTP connection unbuffered and reads an
// answer's head from it one byte per read(): hundreds of system calls for
// every answer of a sync pass. Through a proxy it reads whole blocks. Naming
// the application's own proxy setting as the proxy keeps the route (none,
// unless the application sets one) and gives the buffered socket.
class ApplicationProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        return {QNetworkProxy(QNetworkProxy::DefaultProxy)};
    }
};

} // namespace

HttpFailure::HttpFailure(Kind kind, std::optional<HttpResponse> response)
    : m_kind(kind)
    , m_response(std::move(response))
{
    m_text = std::string("HTTP request failed: ") + kindName(kind);
    if (m_response) {
        m_text += " (status " + std::to_string(m_response->status) + ")";
    }
}

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(nullptr);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setProxyFactory(new ApplicationProxyFactory);
    if (!m_options.validateStatus) {
        m_options.validateStatus = [](int status) { return status >= 200 && status <= 299; };
    }
}

HttpClient::~HttpClient()
{
    cancelAll();
}

QUrl HttpClient::resolve(const QString &path) const
{
    if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return QUrl(path);
    }
    QByteArray base = m_options.baseUrl.toEncoded();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    if (base.isEmpty()) {
        return QUrl::fromEncoded(relative.toUtf8());
    }
    return QUrl::fromEncoded(base + '/' + relative.toUtf8());
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString path, QByteArray body, HttpHeaders headers,
                                           HttpRequestLimits limits)
{
    QNetworkRequest request(resolve(path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &[name, value] : m_options.headers) {
        request.setRawHeader(name, value);
    }
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
    }

    QPointer<HttpClient> self(this);
    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    m_live.insert(reply);
    const Watchdog watchdog(reply, m_options, limits.deadline ? limits.deadline : m_options.deadline,
                            !body.isEmpty());
    BodyReader reader(reply, limits.maxReplyBytes ? limits.maxReplyBytes : m_options.maxReplyBytes);
    if (limits.onProgress) {
        connect(reply, &QNetworkReply::downloadProgress, reply, limits.onProgress);
    }
    co_await reply;
    if (!self) {
        throw HttpFailure(HttpFailure::Kind::Cancelled);
    }
    m_live.remove(reply);
    reply->deleteLater();

    if (reader.overflowed()) {
        throw HttpFailure(HttpFailure::Kind::ReplyTooLarge);
    }
    if (const auto expired = watchdog.expired()) {
        throw HttpFailure(*expired);
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        throw HttpFailure(HttpFailure::Kind::Cancelled);
    }
    if (error == QNetworkReply::SslHandshakeFailedError) {
        throw HttpFailure(HttpFailure::Kind::BadCertificate);
    }
    if (!statusAttribute.isValid()) {
        throw HttpFailure(isConnectionError(error) ? HttpFailure::Kind::ConnectionError
                                                   : HttpFailure::Kind::Unknown);
    }
    HttpResponse response;
    response.status = statusAttribute.toInt();
    response.body = reader.finish();
    if (reader.overflowed()) {
        throw HttpFailure(HttpFailure::Kind::ReplyTooLarge);
    }
    for (const auto &pair : reply->rawHeaderPairs()) {
        response.headers.append({pair.first, pair.second});
    }
    if (!m_options.validateStatus(response.status)) {
        throw HttpFailure(HttpFailure::Kind::BadResponse, std::move(response));
    }
    // A status the server sent in full but a body cut off on the way.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        throw HttpFailure(isConnectionError(error) ? HttpFailure::Kind::ConnectionError
                                                   : HttpFailure::Kind::Unknown);
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::postForm(QString path, const FormBody &form, HttpRequestLimits limits)
{
    return send(QByteArrayLiteral("POST"), std::move(path), form.encoded(), {}, limits);
}

QCoro::Task<HttpResponse> HttpClient::putForm(QString path, const FormBody &form, HttpRequestLimits limits)
{
    return send(QByteArrayLiteral("PUT"), std::move(path), form.encoded(), {}, limits);
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, HttpRequestLimits limits)
{
    return send(QByteArrayLiteral("GET"), std::move(path), {}, {}, limits);
}

void HttpClient::cancelAll()
{
    const QSet<QNetworkReply *> live = std::exchange(m_live, {});
    for (QNetworkReply *reply : live) {
        reply->abort();
    }
}

} // namespace morvik
