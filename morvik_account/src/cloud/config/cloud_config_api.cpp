/*
 * Turns calls to the account server into typed results. The public methods choose a path and an
 * identifying field and hand over to one shared read or save, which sends the request, unwraps the
 * envelope and picks out the data. Failures on the way, in transport, in the format or reported by
 * the server, come out as CloudConfigApiException, and only one reported by the server can carry a
 * code.
 */
#include "cloud_config_api.h"

#include "network/form_body.h"
#include "network/http_client.h"
#include "network/json_readers.h"
#include "platform/clock.h"

#include <QUrl>

namespace morvik {

namespace {

const QString kReadFailed = QStringLiteral("获取配置失败");
const QString kSaveFailed = QStringLiteral("保存配置失败");

// Absent and null both give nullopt, while a value of another type throws, so a malformed answer
// is not mistaken for a missing entry.
std::optional<QString> optionalText(const OrderedJson &data, const char *key)
{
    const OrderedJson &value = jsonMember(data, key);
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        throw JsonFormatError(std::string("cloud config: ") + key + " is not text");
    }
    return QString::fromStdString(value.get<std::string>());
}

// The envelope's "data" of a successful call; throws CloudConfigApiException.
OrderedJson envelopeData(const HttpResponse &response, const QString &failed)
{
    const std::optional<OrderedJson> body = parseJson(response.body);
    if (!body || !body->is_object()) {
        throw JsonFormatError("cloud config: the answer is not a JSON object");
    }
    const OrderedJson &code = jsonMember(*body, "code");
    if (!CloudConfigApi::isCloudSuccess(code)) {
        const OrderedJson &msg = jsonMember(*body, "msg");
        // The server's own message wins and `failed` stands in when it sent no text. A code that
        // is not a number is dropped.
        throw CloudConfigApiException(msg.is_string() ? jsonString(msg) : failed,
                                      code.is_number() ? std::optional<qint64>(jsonInt(code)) : std::nullopt);
    }
    const OrderedJson &data = jsonMember(*body, "data");
    // Success without data becomes an empty object, which fromJson reads as a response with no
    // members set instead of rejecting it.
    return data.is_null() ? OrderedJson::object() : data;
}

// Runs the parsing step and gives its errors one type. The first handler must stay ahead of the
// general one: without it a server failure would be wrapped again and lose its code.
template<typename Fn>
auto describedFailure(const QString &failed, Fn &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const CloudConfigApiException &) {
        throw;
    } catch (const std::exception &error) {
        throw CloudConfigApiException(failed + QStringLiteral(": ") + QString::fromUtf8(error.what()), std::nullopt);
    }
}

} // namespace

// The text is built from m_msg because `msg` has been moved from by then, which relies on m_msg
// being declared before m_text. It is stored because what() hands out a pointer into it.
CloudConfigApiException::CloudConfigApiException(QString msg, std::optional<qint64> code)
    : m_msg(std::move(msg))
    , m_code(code)
    , m_text((QStringLiteral("CloudConfigApiException: ") + m_msg + QStringLiteral(" (code: ")
              + (code ? QString::number(*code) : QStringLiteral("null")) + QLatin1Char(')'))
                 .toStdString())
{
}

CloudConfigResponse CloudConfigResponse::fromJson(const OrderedJson &data)
{
    if (!data.is_object()) {
        throw JsonFormatError("cloud config: data is not an object");
    }
    CloudConfigResponse response;
    response.encryptedConfig = optionalText(data, "encryptedConfig");
    response.userSalt = optionalText(data, "userSalt");
    const OrderedJson &updatedAt = jsonMember(data, "updatedAt");
    if (!updatedAt.is_null()) {
        // A fraction such as 1.5 is refused, not rounded.
        if (!updatedAt.is_number_integer()) {
            throw JsonFormatError("cloud config: updatedAt is not an integer");
        }
        response.updatedAt = updatedAt.get<qint64>();
    }
    return response;
}

CloudConfigApi::CloudConfigApi(HttpClient &client, const Clock &clock)
    : m_client(client)
    , m_clock(clock)
{
}

bool CloudConfigApi::isCloudSuccess(const OrderedJson &code)
{
    // The code must be a JSON integer: the text "600" counts as failure.
    return code.is_number_integer() && (code.get<qint64>() == 600 || code.get<qint64>() == 0);
}

// The parameters are taken by value because the coroutine still needs them after it suspends.
QCoro::Task<CloudConfigResponse> CloudConfigApi::read(QString path, QString field, QString value)
{
    HttpResponse response;
    try {
        // The encoding keeps a value from breaking the query: "a&b" is sent as "a%26b".
        response = co_await m_client.get(path + QLatin1Char('?') + field + QLatin1Char('=')
                                         + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    } catch (const std::exception &error) {
        throw CloudConfigApiException(kReadFailed + QStringLiteral(": ") + QString::fromUtf8(error.what()), std::nullopt);
    }
    // The request has its own try block above, since the plain callable passed here cannot
    // co_await.
    co_return describedFailure(kReadFailed,
                               [&] { return CloudConfigResponse::fromJson(envelopeData(response, kReadFailed)); });
}

QCoro::Task<qint64> CloudConfigApi::save(QString path, QString field, QString value, QString encrypted)
{
    FormBody form;
    form.add(field, value);
    form.add(QStringLiteral("encryptedConfig"), encrypted);
    HttpResponse response;
    try {
        response = co_await m_client.postForm(path, form);
    } catch (const std::exception &error) {
        throw CloudConfigApiException(kSaveFailed + QStringLiteral(": ") + QString::fromUtf8(error.what()), std::nullopt);
    }
    // Stands in for the save time when the server sends no integer "updatedAt". A wrong type does
    // not throw here, unlike in fromJson, because the server has already reported the save as
    // successful.
    const qint64 now = m_clock.nowMs();
    co_return describedFailure(kSaveFailed, [&] {
        const OrderedJson data = envelopeData(response, kSaveFailed);
        const OrderedJson &updatedAt = jsonMember(data, "updatedAt");
        return updatedAt.is_number_integer() ? updatedAt.get<qint64>() : now;
    });
}

QCoro::Task<CloudConfigResponse> CloudConfigApi::getConfig(QString sessionId)
{
    return read(QStringLiteral("account/cloudConfig"), QStringLiteral("sessionId"), std::move(sessionId));
}

QCoro::Task<CloudConfigResponse> CloudConfigApi::getConfigByUser(QString userId)
{
    return read(QStringLiteral("account/userCloudConfig"), QStringLiteral("userid"), std::move(userId));
}

QCoro::Task<qint64> CloudConfigApi::saveConfig(QString sessionId, QString encrypted)
{
    return save(QStringLiteral("account/cloudConfig"), QStringLiteral("sessionId"), std::move(sessionId),
                std::move(encrypted));
}

QCoro::Task<qint64> CloudConfigApi::saveConfigByUser(QString userId, QString encrypted)
{
    return save(QStringLiteral("account/userCloudConfig"), QStringLiteral("userid"), std::move(userId),
                std::move(encrypted));
}

} // namespace morvik
