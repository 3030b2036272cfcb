/*
 * Maps transport failures to a small set of error types with a message for the user, and renders
 * them as text for logs and what(). from() picks type and message by failure kind; only a bad
 * response may carry the server's own words and an HTTP status.
 */
#include "api_error.h"

#include "http_client.h"
#include "json_readers.h"

namespace morvik {

ApiError::ApiError(ApiErrorType type, QString message, std::optional<int> http)
    : m_type(type)
    , m_http(http)
    , m_message(std::move(message))
{
    // Built last, since toString() reads the members set above. what() returns a pointer into this
    // string, so it has to live as long as the exception.
    m_text = toString().toStdString();
}

QString ApiError::typeName(ApiErrorType type)
{
    switch (type) {
    case ApiErrorType::Network:
        return QStringLiteral("network");
    case ApiErrorType::Timeout:
        return QStringLiteral("timeout");
    case ApiErrorType::Server:
        return QStringLiteral("server");
    case ApiErrorType::Business:
        return QStringLiteral("business");
    case ApiErrorType::Canceled:
        break;
    }
    return QStringLiteral("canceled");
}

QString ApiError::toString() const
{
    // A business error with status 404 and message "x" gives "ApiError(business, http=404): x"; a
    // cancelled one gives just "ApiError(canceled)".
    QString text = QStringLiteral("ApiError(") + typeName(m_type);
    if (m_http) {
        text += QStringLiteral(", http=") + QString::number(*m_http);
    }
    text += QLatin1Char(')');
    if (!m_message.isEmpty()) {
        text += QStringLiteral(": ") + m_message;
    }
    return text;
}

ApiError ApiError::from(const HttpFailure &failure)
{
    switch (failure.kind()) {
    case HttpFailure::Kind::ConnectTimeout:
    case HttpFailure::Kind::SendTimeout:
    case HttpFailure::Kind::ReceiveTimeout:
    case HttpFailure::Kind::DeadlineExceeded:
        return ApiError(ApiErrorType::Timeout, QStringLiteral("请求超时，请稍后再试"));
    case HttpFailure::Kind::BadCertificate:
        return ApiError(ApiErrorType::Network, QStringLiteral("网络证书异常，请稍后再试"));
    case HttpFailure::Kind::BadResponse: {
        // 0 stands for a failure that carries no response; it also lands in the Business branch
        // below.
        const int status = failure.response() ? failure.response()->status : 0;
        QString message;
        if (failure.response()) {
            const auto body = parseJson(failure.response()->body);
            // The body may be something other than JSON, such as a proxy's HTML page, so the parse
            // result and its shape are tested before "msg" is looked up.
            if (body && body->is_object() && body->contains("msg")) {
                message = jsonString(jsonMember(*body, "msg"));
            }
        }
        // Covers a missing body, a missing "msg" and an empty one alike, so the user always gets
        // some text.
        if (message.isEmpty()) {
            message = QStringLiteral("请求失败（HTTP ") + QString::number(status) + QStringLiteral("）");
        }
        // The split is at 500: 302 and 404 become Business, 502 becomes Server.
        return ApiError(status < 500 ? ApiErrorType::Business : ApiErrorType::Server, message, status);
    }
    case HttpFailure::Kind::Cancelled:
        return ApiError(ApiErrorType::Canceled, QString());
    case HttpFailure::Kind::ReplyTooLarge:
        return ApiError(ApiErrorType::Server, QStringLiteral("服务器返回的数据过大，请稍后再试"));
    case HttpFailure::Kind::ConnectionError:
        return ApiError(ApiErrorType::Network, QStringLiteral("网络不可用，请检查网络后重试"));
    // Shares the general network message after the switch.
    case HttpFailure::Kind::Unknown:
        break;
    }
    return ApiError(ApiErrorType::Network, QStringLiteral("网络异常，请稍后再试"));
}

} // namespace morvik
