#pragma once

#include "config/account_config.h"
#include "models/account_session.h"
#include "network/api_response.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace morvik {

class FormBody;
class HttpClient;
class SessionStorage;

// The client of the maker's e-mail account API. Envelope operations throw
// ApiError for transport failures and non-object bodies; the boolean and
// optional operations never throw.
class AccountService
{
public:
    AccountService(const MorvikAccountConfig &config, HttpClient &client, SessionStorage &storage);

    // Saves the session only when the code is 600 and the answer carries one.
    QCoro::Task<ApiResponse<AccountSession>> login(QString email, QString password);
    QCoro::Task<ApiResponse<AccountSession>> registerAccount(QString email, QString password, QString nickname);
    QCoro::Task<ApiResponse<OrderedJson>> checkEmailStatus(QString email);
    QCoro::Task<bool> sendCaptcha(QString email);
    QCoro::Task<bool> modifyPassword(QString email, QString password, QString captcha);
    QCoro::Task<std::optional<AccountSession>> updateNickname(QString nickname);
    // Ends the server session; false (logged) on any failure.
    QCoro::Task<bool> signout(QString sessionId);
    // Deletes the stored session's own account, sending its e-mail, session id
    // and token;
    // nullopt, with nothing sent, when no session with an e-mail is stored.
    QCoro::Task<std::optional<ApiResponse<OrderedJson>>> deleteAccount();

    QCoro::Task<std::optional<AccountSession>> getLocalSession();
    QCoro::Task<> saveSession(AccountSession session);
    // Forgets the stored session; ends nothing on the server.
    QCoro::Task<> logout();
    // This installation's device id.
    QCoro::Task<QString> deviceId();

    // One path segment: "/" and "?" are escaped, "+" and "@" stay as they are.
    static QString encodePathSegment(const QString &segment);

private:
    QCoro::Task<ApiResponse<AccountSession>> sessionRequest(QString path, FormBody form);
    QCoro::Task<OrderedJson> requestObject(QByteArray method, QString path, FormBody form);
    QCoro::Task<bool> booleanRequest(QString name, QByteArray method, QString path, FormBody form);

    const MorvikAccountConfig &m_config;
    HttpClient &m_client;
    SessionStorage &m_storage;
};

} // namespace morvik
