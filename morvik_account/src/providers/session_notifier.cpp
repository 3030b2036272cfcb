/*
 * Holds the signed-in account session and publishes its changes through publishData() and
 * publishError(), which set the state, session and error together before emitting stateChanged.
 * Requests go to AccountService, which also stores the session. The coroutines that touch members
 * after an await keep a QPointer to the notifier and test it on resuming, since it may be
 * destroyed meanwhile. The stored session is read at construction, and a log-in that finishes
 * earlier takes precedence over it.
 */
#include "session_notifier.h"

#include "account_error.h"
#include "log/unified_log.h"
#include "network/api_error.h"
#include "services/account_service.h"
#include "utils/detached_task.h"

#include <QPointer>

namespace morvik {

SessionNotifier::SessionNotifier(AccountService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    runDetached(readStored(), QStringLiteral("SessionNotifier"));
}

QCoro::Task<> SessionNotifier::readStored()
{
    QPointer<SessionNotifier> self(this);
    try {
        auto session = co_await m_service.getLocalSession();
        // A log-in that succeeded meanwhile is newer than what was stored; one
        // that failed says nothing about the stored session.
        if (self && m_state != State::Data) {
            publishData(std::move(session));
        }
    } catch (...) {
        if (self && m_state != State::Data) {
            publishError(std::current_exception());
        }
    }
}

// Rethrows the stored exception to find its type. AccountError is caught before std::exception,
// its base, so its QString message is returned unchanged. No error, or one of an unknown type,
// gives an empty string.
QString SessionNotifier::errorMessage() const
{
    if (!m_error) {
        return {};
    }
    try {
        std::rethrow_exception(m_error);
    } catch (const AccountError &error) {
        return error.message();
    } catch (const ApiError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return {};
}

// An empty session means signed out, which is still a Data state. The fields are set before the
// signal because listeners read them from their handlers.
void SessionNotifier::publishData(std::optional<AccountSession> session)
{
    m_state = State::Data;
    m_session = std::move(session);
    m_error = nullptr;
    Q_EMIT stateChanged();
}

void SessionNotifier::publishError(std::exception_ptr error)
{
    m_state = State::Error;
    m_session.reset();
    m_error = error;
    Q_EMIT stateChanged();
}

void SessionNotifier::failSignIn(std::exception_ptr error)
{
    // A refused log-in over a signed-in session leaves that session published:
    // listeners would otherwise take the failure for a log-out. While the
    // stored session is still being read, that read decides what is shown.
    if (!m_session && m_state != State::Loading) {
        publishError(error);
    }
}

// The password goes two ways: into the request, and to signIn(), which remembers it only if the
// request succeeds.
QCoro::Task<> SessionNotifier::login(QString email, QString password)
{
    return signIn(m_service.login(email, password), password, QStringLiteral("登录失败"));
}

QCoro::Task<> SessionNotifier::registerAccount(QString email, QString password, QString nickname)
{
    return signIn(m_service.registerAccount(email, password, nickname), password, QStringLiteral("注册失败"));
}

// Awaits a request that login() or registerAccount() has already started. The refusal text is used
// only when the server sends no message of its own.
QCoro::Task<> SessionNotifier::signIn(QCoro::Task<ApiResponse<AccountSession>> request, QString password,
                                      QString refusal)
{
    QPointer<SessionNotifier> self(this);
    try {
        const auto response = co_await std::move(request);
        if (!self) {
            co_return;
        }
        // A success code without a session counts as a refusal too, since there would be nothing
        // to publish. The exception passes through the handler below, like a transport error.
        if (!response.isSuccess() || !response.data) {
            throw AccountError(response.msg.isEmpty() ? refusal : response.msg);
        }
        // Set before the session is published: listeners that react to it read it.
        m_lastPassword = password;
        publishData(response.data);
    } catch (...) {
        if (self) {
            failSignIn(std::current_exception());
        }
        // The caller gets the error even when failSignIn() leaves the published state as it was.
        throw;
    }
}

QCoro::Task<> SessionNotifier::logout()
{
    QPointer<SessionNotifier> self(this);
    m_lastPassword.reset();
    if (m_state == State::Data && m_session && !m_session->objectId.isEmpty()) {
        // The result is ignored: signout() answers false for a server failure, and the local
        // session is cleared all the same.
        co_await m_service.signout(m_session->objectId);
        if (!self) {
            co_return;
        }
    }
    co_await m_service.logout();
    if (self) {
        publishData(std::nullopt);
    }
}

QCoro::Task<bool> SessionNotifier::deleteAccount()
{
    QPointer<SessionNotifier> self(this);
    if (!m_session || m_session->email.isEmpty()) {
        co_return false;
    }
    const auto response = co_await m_service.deleteAccount();
    if (!self) {
        co_return false;
    }
    // No answer means the service found no stored session with an e-mail and sent nothing.
    if (!response) {
        co_return false;
    }
    // A refusal throws before anything local is cleared, so the user stays signed in.
    if (!response->isSuccess()) {
        throw AccountError(response->msg.isEmpty() ? QStringLiteral("注销失败") : response->msg);
    }
    co_await m_service.logout();
    if (!self) {
        // The server has already deleted the account, so the result is true even though there is
        // no notifier left to publish it.
        co_return true;
    }
    m_lastPassword.reset();
    publishData(std::nullopt);
    co_return true;
}

QCoro::Task<std::optional<AccountSession>> SessionNotifier::updateNickname(QString nickname)
{
    QPointer<SessionNotifier> self(this);
    auto updated = co_await m_service.updateNickname(nickname);
    // An empty result leaves the published session and its nickname as they are. A filled one has
    // already been saved by the service.
    if (self && updated) {
        publishData(updated);
    }
    co_return updated;
}

QCoro::Task<bool> SessionNotifier::sendCaptcha(QString email)
{
    return m_service.sendCaptcha(std::move(email));
}

QCoro::Task<bool> SessionNotifier::modifyPassword(QString email, QString password, QString captcha)
{
    return m_service.modifyPassword(std::move(email), std::move(password), std::move(captcha));
}

QCoro::Task<bool> SessionNotifier::setSession(AccountSession session)
{
    QPointer<SessionNotifier> self(this);
    if (!m_session || m_session->userid.isEmpty() || m_session->userid != session.userid) {
        UnifiedLog::info(QStringLiteral("SessionNotifier"),
                         QStringLiteral("server session ignored: it does not belong to the signed-in user"));
        co_return false;
    }
    // An empty token in the new session would overwrite the working one, so the current token is
    // carried over.
    if (session.token.isEmpty()) {
        session.token = m_session->token;
    }
    const QString userid = session.userid;
    co_await m_service.saveSession(session);
    // The signed-in user can change during the save, so the match is tested again before
    // publishing.
    if (!self || !m_session || m_session->userid != userid) {
        co_return false;
    }
    publishData(std::move(session));
    co_return true;
}

} // namespace morvik
