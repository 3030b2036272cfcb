#pragma once

#include "models/account_session.h"
#include "network/api_response.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace morvik {

class AccountService;

// The published account session: loading at creation, then data (a session or
// signed out) or an error. Listeners of `stateChanged` see every transition in
// order. The only way the rest of the app signs a user in or out.
class SessionNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loggedIn READ isLoggedIn NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    enum class State { Loading, Data, Error };

    // Starts reading the stored session at once.
    explicit SessionNotifier(AccountService &service, QObject *parent = nullptr);

    State state() const { return m_state; }
    // The current session: the value of a data state, none otherwise.
    const std::optional<AccountSession> &session() const { return m_session; }
    std::exception_ptr error() const { return m_error; }
    // The password of the last successful log-in or registration of this
    // process; memory only, never stored or logged.
    const std::optional<QString> &lastPassword() const { return m_lastPassword; }

    bool isLoading() const { return m_state == State::Loading; }
    bool isLoggedIn() const { return m_session.has_value(); }
    QString email() const { return m_session ? m_session->email : QString(); }
    QString nickname() const { return m_session ? m_session->nickname : QString(); }
    QString errorMessage() const;

    // Throw AccountError (the server's msg, or "登录失败" / "注册失败") or ApiError.
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> registerAccount(QString email, QString password, QString nickname);
    QCoro::Task<> logout();
    // False when signed out; throws AccountError ("注销失败") when the server refuses.
    QCoro::Task<bool> deleteAccount();
    QCoro::Task<std::optional<AccountSession>> updateNickname(QString nickname);
    QCoro::Task<bool> sendCaptcha(QString email);
    QCoro::Task<bool> modifyPassword(QString email, QString password, QString captcha);
    // Installs a session that came with the remote configuration, only over the
    // signed-in session of the same user; true when installed.
    QCoro::Task<bool> setSession(AccountSession session);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> readStored();
    QCoro::Task<> signIn(QCoro::Task<ApiResponse<AccountSession>> request, QString password, QString refusal);
    void publishData(std::optional<AccountSession> session);
    void publishError(std::exception_ptr error);
    void failSignIn(std::exception_ptr error);

    AccountService &m_service;
    State m_state = State::Loading;
    std::optional<AccountSession> m_session;
    std::exception_ptr m_error;
    std::optional<QString> m_lastPassword;
};

} // namespace morvik
