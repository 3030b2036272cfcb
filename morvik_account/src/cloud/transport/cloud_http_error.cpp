/*
 * Turns failures of the HTTP client into errors with a readable text, and finds response headers.
 * A client failure is worded by its kind, an unaccepted status by its number; both end in the one
 * constructor, which keeps the text as QString and as UTF-8.
 */
#include "cloud_http_error.h"

namespace morvik {

namespace {

QString describe(const HttpFailure &failure)
{
    switch (failure.kind()) {
    case HttpFailure::Kind::ConnectTimeout:
        return QStringLiteral("连接服务器超时 (connection timeout)");
    case HttpFailure::Kind::SendTimeout:
        return QStringLiteral("发送数据超时 (send timeout)");
    case HttpFailure::Kind::ReceiveTimeout:
        return QStringLiteral("等待服务器响应超时 (receive timeout)");
    case HttpFailure::Kind::BadCertificate:
        return QStringLiteral("服务器证书无法验证");
    case HttpFailure::Kind::BadResponse:
        // A bad response that carries no answer reads "HTTP 0".
        return QStringLiteral("HTTP %1").arg(failure.response() ? failure.response()->status : 0);
    case HttpFailure::Kind::Cancelled:
        return QStringLiteral("请求已取消");
    case HttpFailure::Kind::ConnectionError:
        return QStringLiteral("无法连接服务器 (connection error)");
    case HttpFailure::Kind::ReplyTooLarge:
        return QStringLiteral("服务器返回的内容过大");
    case HttpFailure::Kind::DeadlineExceeded:
        return QStringLiteral("请求耗时过长，已放弃");
    default:
        break;
    }
    return QStringLiteral("网络请求失败");
}

} // namespace

// what() points into m_utf8, so its result lasts only as long as this error. m_utf8 is built from
// m_message, which must stay declared before it.
CloudHttpError::CloudHttpError(Kind kind, std::optional<HttpResponse> response, QString message)
    : HttpFailure(kind, std::move(response))
    , m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

CloudHttpError CloudHttpError::from(const HttpFailure &failure, const QString &prefix)
{
    // An error already described keeps its text and ignores the prefix, so a second pass does not
    // name a transport twice.
    if (const auto *described = dynamic_cast<const CloudHttpError *>(&failure)) {
        return *described;
    }
    return CloudHttpError(failure.kind(), failure.response(), prefix + QLatin1Char(' ') + describe(failure));
}

CloudHttpError CloudHttpError::badStatus(const HttpResponse &response, const QString &what)
{
    return CloudHttpError(Kind::BadResponse, response, QStringLiteral("%1: HTTP %2").arg(what).arg(response.status));
}

// Of repeated headers the first wins; a header present but empty gives empty bytes, not nullopt.
std::optional<QByteArray> responseHeader(const HttpResponse &response, const QByteArray &name)
{
    for (const auto &[key, value] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace morvik
