#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace morvik {

class FormBody;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpClientOptions
{
    // Relative request paths are joined to this with exactly one "/" between.
    QUrl baseUrl;
    // Unset: no limit of that kind.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    HttpHeaders headers;
    // Statuses counted as answers; default 200 to 299.
    std::function<bool(int)> validateStatus;
    // The longest reply body kept, in bytes; a longer one fails with
    // ReplyTooLarge as soon as it is announced or has arrived. Unset: no cap.
    std::optional<qint64> maxReplyBytes = kDefaultMaxReplyBytes;
    // The longest a whole request may take, from sending to its last byte,
    // however steadily the peer trickles data. Unset: no deadline.
    std::optional<std::chrono::milliseconds> deadline = kDefaultDeadline;

    static constexpr qint64 kDefaultMaxReplyBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultDeadline = std::chrono::minutes(5);
};

// Limits of one request that replace the client's own: a download of a book
// needs another cap than a JSON answer.
struct HttpRequestLimits
{
    std::optional<qint64> maxReplyBytes;
    std::optional<std::chrono::milliseconds> deadline;
    // Told how much of the answer has arrived (total -1 while unknown), for
    // downloads long enough to show their progress.
    std::function<void(qint64 received, qint64 total)> onProgress;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
};

// A request that did not produce an accepted answer. Its text never holds the
// URL, the request body or any header: those can carry tokens.
class HttpFailure : public std::exception
{
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse,
        Cancelled,
        ConnectionError,
        ReplyTooLarge,
        DeadlineExceeded,
        Unknown,
    };

    HttpFailure(Kind kind, std::optional<HttpResponse> response = std::nullopt);

    Kind kind() const { return m_kind; }
    // Set for BadResponse: the status and body the server sent.
    const std::optional<HttpResponse> &response() const { return m_response; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Kind m_kind;
    std::optional<HttpResponse> m_response;
    std::string m_text;
};

// A plain HTTP client over QNetworkAccessManager: explicit timeouts, redirects
// never followed (a credential must not travel to another host), no cookies and
// no cache. One failed request is one failure; nothing is retried.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QObject *parent = nullptr);
    ~HttpClient() override;

    const HttpClientOptions &options() const { return m_options; }

    // `path` is relative to the base URL, or an absolute http(s) URL. Throws
    // HttpFailure; a status outside validateStatus is a BadResponse failure.
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QByteArray body = {},
                                   HttpHeaders headers = {}, HttpRequestLimits limits = {});
    QCoro::Task<HttpResponse> postForm(QString path, const FormBody &form, HttpRequestLimits limits = {});
    QCoro::Task<HttpResponse> putForm(QString path, const FormBody &form, HttpRequestLimits limits = {});
    QCoro::Task<HttpResponse> get(QString path, HttpRequestLimits limits = {});

    // Aborts every request in flight; each fails with Kind::Cancelled.
    void cancelAll();

    // The URL a path resolves to.
    QUrl resolve(const QString &path) const;

private:
    HttpClientOptions m_options;
    QNetworkAccessManager *m_network;
    QSet<QNetworkReply *> m_live;
};

} // namespace morvik
