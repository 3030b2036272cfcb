/*
 * Sends the account API's form requests and turns the JSON answers into envelopes, sessions or
 * plain booleans. Log-in and registration share sessionRequest(), which stores a session it
 * receives, and requestObject(), which does the sending and parsing. Captcha and password changes
 * go through booleanRequest(), which logs a failure and answers false. The stored session supplies
 * the identity for nickname changes and account deletion. Signing out on the server and forgetting
 * the local session are separate calls, and the caller combines them.
 */
#include "account_service.h"

#include "log/unified_log.h"
#include "network/api_error.h"
#include "network/form_body.h"
#include "network/http_client.h"
#include "platform/platform_identity.h"
#include "session_storage.h"

#include <QUrl>

namespace morvik {

namespace {

const QString kAccountServiceTag = QStringLiteral("AccountService");

// Only builds the error; the caller throws it.
ApiError badFormat()
{
    return ApiError(ApiErrorType::Server, QStringLiteral("响应格式异常"));
}

QString describe(const std::exception &error)
{
    const LogError logged = LogError::from(error);
    return logged.type + QStringLiteral(": ") + logged.message;
}

} // namespace

// The configuration, client and storage are kept by reference, so they must outlive the service
// and its running requests.
AccountService::AccountService(const MorvikAccountConfig &config, HttpClient &client, SessionStorage &storage)
    : m_config(config)
    , m_client(client)
    , m_storage(storage)
{
}

// The listed characters are left alone along with letters, digits and "-._~"; the rest becomes
// UTF-8 bytes in percent form. For example, "a+b/c" becomes "a+b%2Fc", which stays one segment.
// The result is plain ASCII, so fromLatin1() loses nothing.
QString AccountService::encodePathSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, QByteArrayLiteral("!$&'()*+,;=:@")));
}

// Turns a transport failure into ApiError and insists on a JSON object, so callers can look up
// members directly. An array, a bare number or unparsable text is a format error. The HTTP status
// is not examined here; callers judge the answer by the code in its body.
QCoro::Task<OrderedJson> AccountService::requestObject(QByteArray method, QString path, FormBody form)
{
    HttpResponse response;
    try {
        response = co_await m_client.send(method, path, form.encoded());
    } catch (const HttpFailure &failure) {
        throw ApiError::from(failure);
    }
    auto body = parseJson(response.body);
    if (!body || !body->is_object()) {
        throw badFormat();
    }
    co_return std::move(*body);
}

QCoro::Task<ApiResponse<AccountSession>> AccountService::sessionRequest(QString path, FormBody form)
{
    const OrderedJson body = co_await requestObject(QByteArrayLiteral("POST"), path, std::move(form));
    auto response = ApiResponse<AccountSession>::fromJson(body, [](const OrderedJson &data) {
        // Data that is not a map is read as an empty object, so the session parser is handed an
        // object either way.
        return AccountSession::fromJson(jsonMap(data).value_or(OrderedJson::object()));
    });
    // The session is stored before the response is returned, so a caller that publishes it knows
    // it has been saved. An exception while saving reaches the caller in place of the response. A
    // refused answer leaves the stored session untouched.
    if (response.isSuccess() && response.data) {
        co_await m_storage.saveSession(*response.data);
    }
    co_return response;
}

QCoro::Task<ApiResponse<AccountSession>> AccountService::login(QString email, QString password)
{
    // The device id comes from storage and is awaited before the form is built; a failure there
    // ends the log-in before anything is sent.
    const QString deviceId = co_await m_storage.getDeviceId();
    FormBody form;
    form.add(QStringLiteral("email"), email)
        .add(QStringLiteral("password"), password)
        .add(QStringLiteral("appid"), m_config.appId)
        .add(QStringLiteral("deviceId"), deviceId)
        .add(QStringLiteral("deviceType"), platformName());
    co_return co_await sessionRequest(QStringLiteral("account/login"), std::move(form));
}

QCoro::Task<ApiResponse<AccountSession>> AccountService::registerAccount(QString email, QString password,
                                                                         QString nickname)
{
    const QString deviceId = co_await m_storage.getDeviceId();
    FormBody form;
    form.add(QStringLiteral("email"), email)
        .add(QStringLiteral("password"), password)
        .add(QStringLiteral("nickname"), nickname)
        .add(QStringLiteral("appid"), m_config.appId)
        .add(QStringLiteral("deviceId"), deviceId)
        .add(QStringLiteral("deviceType"), platformName());
    co_return co_await sessionRequest(QStringLiteral("account/register"), std::move(form));
}

QCoro::Task<ApiResponse<OrderedJson>> AccountService::checkEmailStatus(QString email)
{
    // The e-mail and app id are encoded separately, so a "/" inside either cannot add a segment
    // and change the route.
    const QString path = QStringLiteral("account/") + encodePathSegment(email) + QLatin1Char('/')
                         + encodePathSegment(m_config.appId);
    const OrderedJson body = co_await requestObject(QByteArrayLiteral("GET"), path, FormBody());
    co_return ApiResponse<OrderedJson>::fromJson(
        body, [](const OrderedJson &data) { return jsonMap(data).value_or(OrderedJson::object()); });
}

// Runs a request whose caller needs only yes or no. Exceptions from sending, parsing or the format
// check end in the outer handler, which logs them under the given name, and the result is then
// false.
QCoro::Task<bool> AccountService::booleanRequest(QString name, QByteArray method, QString path, FormBody form)
{
    try {
        HttpResponse response;
        try {
            response = co_await m_client.send(method, path, form.encoded());
        } catch (const HttpFailure &failure) {
            // Converted inside the outer try, so transport failures are logged in the same form as
            // format errors.
            throw ApiError::from(failure);
        }
        const auto body = parseJson(response.body);
        if (!body || !body->is_object()) {
            throw badFormat();
        }
        // A missing code reads as 0, which is not the success code 600, so such an answer gives
        // false.
        const qint64 code = jsonInt(jsonMember(*body, "code"), 0);
        // The answer's data can echo what was sent; only its outline is logged.
        UnifiedLog::info(kAccountServiceTag, name + QStringLiteral(" response statusCode=") + QString::number(response.status)
                                   + QStringLiteral(", code=") + QString::number(code) + QStringLiteral(", msg=")
                                   + jsonString(jsonMember(*body, "msg")));
        co_return code == ApiResponse<OrderedJson>::kSuccess;
    } catch (const std::exception &error) {
        UnifiedLog::info(kAccountServiceTag, name + QStringLiteral(" error: ") + describe(error));
    }
    co_return false;
}

QCoro::Task<bool> AccountService::sendCaptcha(QString email)
{
    QString deviceId;
    // This read happens outside booleanRequest(), whose handler cannot cover it, so it needs its
    // own to keep the promise of not throwing.
    try {
        deviceId = co_await m_storage.getDeviceId();
    } catch (const std::exception &error) {
        UnifiedLog::info(kAccountServiceTag, QStringLiteral("sendCaptcha error: ") + describe(error));
        co_return false;
    }
    UnifiedLog::info(kAccountServiceTag, QStringLiteral("sendCaptcha request appid=") + m_config.appId
                               + QStringLiteral(", deviceId=") + deviceId);
    FormBody form;
    form.add(QStringLiteral("email"), email)
        .add(QStringLiteral("appid"), m_config.appId)
        .add(QStringLiteral("deviceId"), deviceId);
    co_return co_await booleanRequest(QStringLiteral("sendCaptcha"), QByteArrayLiteral("POST"),
                                      QStringLiteral("captcha/send"), std::move(form));
}

QCoro::Task<bool> AccountService::modifyPassword(QString email, QString password, QString captcha)
{
    // Only the app id is logged; the e-mail, password and captcha stay out of the log.
    UnifiedLog::info(kAccountServiceTag, QStringLiteral("modifyPassword request appid=") + m_config.appId);
    FormBody form;
    form.add(QStringLiteral("email"), email)
        .add(QStringLiteral("password"), password)
        .add(QStringLiteral("captcha"), captcha)
        .add(QStringLiteral("appid"), m_config.appId);
    co_return co_await booleanRequest(QStringLiteral("modifyPassword"), QByteArrayLiteral("PUT"),
                                      QStringLiteral("account/modify"), std::move(form));
}

QCoro::Task<std::optional<AccountSession>> AccountService::updateNickname(QString nickname)
{
    try {
        // The user and session ids come from the stored session, not from the caller. With none
        // stored, nothing is sent.
        const auto stored = co_await m_storage.getSession();
        if (!stored) {
            co_return std::nullopt;
        }
        FormBody form;
        form.add(QStringLiteral("userid"), stored->userid)
            .add(QStringLiteral("sessionId"), stored->objectId)
            .add(QStringLiteral("nickname"), nickname)
            .add(QStringLiteral("appid"), m_config.appId);
        const OrderedJson body = co_await requestObject(QByteArrayLiteral("PUT"), QStringLiteral("account/updateNick"),
                                                        std::move(form));
        const OrderedJson &data = jsonMember(body, "data");
        // Both a success code and an object are required, because the session that replaces the
        // stored one is built from this data alone. A missing code reads as -1 and fails.
        if (jsonInt(jsonMember(body, "code"), -1) != ApiResponse<OrderedJson>::kSuccess || !data.is_object()) {
            co_return std::nullopt;
        }
        AccountSession updated = AccountSession::fromJson(data);
        // An answer without a token must not sign the stored session out of
        // the requests that need it.
        if (updated.token.isEmpty()) {
            updated.token = stored->token;
        }
        co_await m_storage.saveSession(updated);
        // Reached only after the save succeeded. An exception on the way, from the request or the
        // storage, gives nullopt instead.
        co_return updated;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AccountService::signout(QString sessionId)
{
    // Without an id there is no session to name, so no request is made.
    if (sessionId.isEmpty()) {
        co_return false;
    }
    UnifiedLog::info(kAccountServiceTag, QStringLiteral("signout requested"));
    try {
        const OrderedJson body = co_await requestObject(QByteArrayLiteral("POST"), QStringLiteral("account/signout"),
                                                        FormBody().add(QStringLiteral("sessionId"), sessionId));
        // The stored session is not touched here; forgetting it is the job of logout().
        co_return jsonInt(jsonMember(body, "code"), 0) == ApiResponse<OrderedJson>::kSuccess;
    } catch (const std::exception &error) {
        UnifiedLog::info(kAccountServiceTag, QStringLiteral("signout failed (ignored): ") + describe(error));
    }
    co_return false;
}

// Returns the server's envelope without judging it, so the caller can tell a refusal from nullopt.
// The stored session stays in place even after success, and the caller clears it with logout().
QCoro::Task<std::optional<ApiResponse<OrderedJson>>> AccountService::deleteAccount()
{
    const auto stored = co_await m_storage.getSession();
    if (!stored || stored->email.isEmpty()) {
        co_return std::nullopt;
    }
    FormBody form;
    // The session id and token prove the request comes from the signed-in
    // account itself, not from someone who only knows its e-mail address.
    form.add(QStringLiteral("email"), stored->email)
        .add(QStringLiteral("appid"), m_config.appId)
        .add(QStringLiteral("sessionId"), stored->objectId)
        .add(QStringLiteral("token"), stored->token);
    // Despite its name, this path is the deletion request; ending a session uses
    // "account/signout", and the logout() method sends nothing.
    const OrderedJson body = co_await requestObject(QByteArrayLiteral("POST"), QStringLiteral("account/logout"),
                                                    std::move(form));
    co_return ApiResponse<OrderedJson>::fromJson(
        body, [](const OrderedJson &data) { return jsonMap(data).value_or(OrderedJson::object()); });
}

// Hands on the storage's own task, so a storage error surfaces where the caller awaits it.
QCoro::Task<std::optional<AccountSession>> AccountService::getLocalSession()
{
    return m_storage.getSession();
}

QCoro::Task<> AccountService::saveSession(AccountSession session)
{
    return m_storage.saveSession(std::move(session));
}

QCoro::Task<> AccountService::logout()
{
    return m_storage.clearSession();
}

QCoro::Task<QString> AccountService::deviceId()
{
    return m_storage.getDeviceId();
}

} // namespace morvik
