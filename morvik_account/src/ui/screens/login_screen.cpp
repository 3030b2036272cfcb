/*
 * Signs a user in or registers one, one step for each submit: the first looks up the address and
 * picks the mode, the next sends the password to the session. submitFlow() first makes sure the
 * agreement is accepted, then runs the step for the current m_mode. The steps share a pattern:
 * validate, set loading, await the server, check that the model still exists, then store the error
 * and clear loading. done() is emitted only after a login or registration without an error, while
 * settled() also follows failed steps.
 */
#include "login_screen.h"

#include "forgot_password_screen.h"
#include "kit_screens.h"
#include "network/api_error.h"
#include "network/json_readers.h"

#include <cmath>
#include "providers/account_error.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "services/account_service.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QPointer>

namespace morvik {

namespace {

const QString kLoginScreenTag = QStringLiteral("LoginScreen");
const QUrl kAgreementSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/LoginAgreementSheet.qml"));

// Server errors count here too, so the user sees the general network text for them instead of the
// server's own message.
bool isTransportFailure(const ApiError &error)
{
    return error.type() == ApiErrorType::Timeout || error.type() == ApiErrorType::Network
           || error.type() == ApiErrorType::Server;
}

} // namespace

qint64 emailStatusValue(const OrderedJson &data)
{
    const OrderedJson &value = jsonMember(data, "value");
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Converting NaN or a double beyond the range of qint64 is undefined, so such values
        // become -1 first. The bound lies just below 2^53, where doubles still hold whole numbers
        // exactly. For example, 2.9 becomes 2.
        return std::isfinite(number) && std::abs(number) < 9e15 ? qint64(number) : -1;
    }
    if (value.is_string()) {
        bool ok = false;
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        // Whole numbers are tried first, so " 3 " gives 3. "2.7" fails here, is read as a double
        // below and gives 2; "abc" fails both and gives -1.
        const qint64 parsed = text.toLongLong(&ok);
        if (ok) {
            return parsed;
        }
        const double number = text.toDouble(&ok);
        return ok && std::isfinite(number) && std::abs(number) < 9e15 ? qint64(number) : -1;
    }
    return -1;
}

LoginViewModel::LoginViewModel(QObject *parent)
    : KitViewModel(parent)
{
}

void LoginViewModel::setEmail(const QString &email)
{
    // Only the e-mail step takes a new address; in the other modes the user has to go through
    // back() first.
    if (m_mode == AuthMode::Email && email != m_email) {
        m_email = email;
        Q_EMIT changed();
    }
}

void LoginViewModel::setPassword(const QString &password)
{
    if (password != m_password) {
        m_password = password;
        Q_EMIT changed();
    }
}

void LoginViewModel::setNickname(const QString &nickname)
{
    if (nickname != m_nickname) {
        m_nickname = nickname;
        Q_EMIT changed();
    }
}

void LoginViewModel::setAgreed(bool agreed)
{
    if (agreed != m_agreed) {
        m_agreed = agreed;
        Q_EMIT changed();
    }
}

namespace {

struct ModeTexts
{
    const char16_t *title;
    const char16_t *subtitle;
    const char16_t *submit;
};

// By mode, in the order of AuthMode.
const ModeTexts kModeTexts[] = {
    {u"登录或注册", u"输入邮箱继续：已注册直接登录，新用户自动创建账号", u"继续"},
    {u"欢迎回来", u"登录你的Morvik账号", u"登录"},
    {u"创建账号", u"注册后即可使用全部功能", u"注册"},
};

} // namespace

QString LoginViewModel::title() const
{
    // The enum value is the index: Login is 1 and picks the second row. A new mode needs its own
    // row at the same position, or this reads the wrong entry or past the end.
    return QString::fromUtf16(kModeTexts[int(m_mode)].title);
}

QString LoginViewModel::subtitle() const
{
    return QString::fromUtf16(kModeTexts[int(m_mode)].subtitle);
}

QString LoginViewModel::submitLabel() const
{
    return QString::fromUtf16(kModeTexts[int(m_mode)].submit);
}

void LoginViewModel::setLoading(bool loading)
{
    // Signals unconditionally, because the steps change m_mode and the error texts just before
    // calling this and rely on it to publish them.
    m_loading = loading;
    Q_EMIT changed();
}

void LoginViewModel::submit()
{
    if (!m_loading) {
        runDetached(submitFlow(), kLoginScreenTag);
    }
}

QCoro::Task<> LoginViewModel::submitFlow()
{
    QPointer<LoginViewModel> self(this);
    // Asked before any step, the address lookup included. Acceptance stays in m_agreed, which
    // back() leaves alone, so later steps on this page don't ask again.
    if (!m_agreed) {
        const bool accepted = co_await askAgreement();
        if (!self) {
            co_return;
        }
        if (!accepted) {
            Q_EMIT settled();
            co_return;
        }
        setAgreed(true);
    }
    // One submit runs one step. When checkEmail() changes the mode, the new mode's step waits for
    // the next submit, after the user has filled in its fields.
    switch (m_mode) {
    case AuthMode::Email:
        co_await checkEmail();
        break;
    case AuthMode::Login:
        co_await submitLogin();
        break;
    case AuthMode::Register:
        co_await submitRegister();
        break;
    }
    // The awaited step may have returned because the model was destroyed, so this has to be
    // checked again before signalling.
    if (self) {
        Q_EMIT settled();
    }
}

QCoro::Task<bool> LoginViewModel::askAgreement()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return false;
    }
    UiView view(kAgreementSheet, {{QStringLiteral("agreementUrl"), kit->config().agreementUrl()},
                                  {QStringLiteral("privacyUrl"), kit->config().privacyUrl()}});
    const std::optional<QVariant> answer = co_await kit->ui().present(std::move(view));
    // A sheet closed without an answer counts as a refusal, just like an explicit false.
    co_return answer && answer->toBool();
}

QCoro::Task<> LoginViewModel::checkEmail()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<LoginViewModel> self(this);
    const QString email = trimUnicode(m_email);
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        m_emailError = QStringLiteral("请输入有效邮箱");
        Q_EMIT changed();
        co_return;
    }
    m_emailError.clear();
    setLoading(true);
    QString error;
    std::optional<ApiResponse<OrderedJson>> answer;
    try {
        answer = co_await kit->kit().accountService().checkEmailStatus(email);
    } catch (const ApiError &failure) {
        error = failure.message().isEmpty() ? QStringLiteral("网络错误，请重试") : failure.message();
    } catch (...) {
        error = QStringLiteral("网络错误，请重试");
    }
    if (!self) {
        co_return;
    }
    // A reply without data is a failure, shown with the server's text if it has one. If the call
    // threw, answer is empty, both branches are skipped and error keeps the text from the catch.
    if (answer && !answer->data) {
        error = answer->msg.isEmpty() ? QStringLiteral("检查失败，请重试") : answer->msg;
    } else if (answer) {
        const qint64 value = emailStatusValue(*answer->data);
        // Everything except 2 and 3 leads to registration, including the -1 for an unreadable
        // value. So "3" opens the login step and 1 opens registration.
        m_mode = value == 2 || value == 3 ? AuthMode::Login : AuthMode::Register;
        const QString tip = jsonString(jsonMember(*answer->data, "tip"));
        if (value == 3 && !tip.isEmpty()) {
            SnackBar snackBar;
            snackBar.text = tip;
            snackBar.duration = std::chrono::seconds(3);
            kit->ui().showSnackBar(std::move(snackBar));
        }
    }
    // Empty after a successful lookup, which clears the field. The call below publishes it
    // together with the new mode.
    m_emailError = error;
    setLoading(false);
}

QCoro::Task<> LoginViewModel::submitLogin()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<LoginViewModel> self(this);
    const QString email = trimUnicode(m_email);
    const QString password = m_password;
    // Only emptiness is checked; the minimum length applies to registration, so a shorter existing
    // password can still be tried.
    if (password.isEmpty()) {
        m_passwordError = QStringLiteral("请输入密码");
        Q_EMIT changed();
        co_return;
    }
    m_passwordError.clear();
    setLoading(true);
    QString error;
    // An empty error marks success further down, so each catch must leave a non-empty text. That
    // is why an ApiError without a message gets a default one.
    try {
        co_await kit->kit().session().login(email, password);
    } catch (const ApiError &failure) {
        error = isTransportFailure(failure)   ? QStringLiteral("网络异常，请稍后再试")
                : failure.message().isEmpty() ? QStringLiteral("登录失败，请重试")
                                              : failure.message();
    } catch (...) {
        error = QStringLiteral("邮箱或密码错误");
    }
    if (!self) {
        co_return;
    }
    m_passwordError = error;
    setLoading(false);
    if (error.isEmpty()) {
        Q_EMIT done();
    }
}

QCoro::Task<> LoginViewModel::submitRegister()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<LoginViewModel> self(this);
    const QString email = trimUnicode(m_email);
    const QString password = m_password;
    const QString nickname = trimUnicode(m_nickname);
    // Password and nickname are both checked before returning, so both errors can show at once.
    // "12345" has 5 characters and is refused; 6 are enough.
    m_passwordError = password.isEmpty()                        ? QStringLiteral("请输入密码")
                      : password.size() < kMinPasswordLength ? QStringLiteral("密码至少6位")
                                                               : QString();
    m_nicknameError = nickname.isEmpty() ? QStringLiteral("请输入昵称") : QString();
    if (!m_passwordError.isEmpty() || !m_nicknameError.isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    setLoading(true);
    QString error;
    QString refusal;
    bool refused = false;
    // Specific types stand before std::exception, since a handler for a base class listed first
    // would take their place. An ApiError leaves refused false and gets a fixed text; the other
    // exceptions are examined below for an address that already has an account.
    try {
        co_await kit->kit().session().registerAccount(email, password, nickname);
    } catch (const ApiError &failure) {
        error = isTransportFailure(failure) ? QStringLiteral("网络异常，请稍后再试") : QStringLiteral("注册失败，请重试");
    } catch (const AccountError &failure) {
        refused = true;
        refusal = failure.message();
    } catch (const std::exception &failure) {
        refused = true;
        refusal = QString::fromUtf8(failure.what());
    } catch (...) {
        refused = true;
    }
    if (!self) {
        co_return;
    }
    if (refused) {
        // An existing account is recognised only by these pieces of the message, so they have to
        // stay in step with the texts the session throws. A refusal without a message matches none
        // and ends as a general failure.
        if (refusal.contains(QStringLiteral("已注册")) || refusal.contains(QStringLiteral("可以直接登录"))
            || refusal.contains(QStringLiteral("601"))) {
            SnackBar snackBar;
            snackBar.text = QStringLiteral("该账号已注册过，请直接登录");
            snackBar.duration = std::chrono::seconds(3);
            kit->ui().showSnackBar(std::move(snackBar));
            // Address and password are kept, so the user can submit the login straight away.
            m_mode = AuthMode::Login;
        } else {
            error = QStringLiteral("注册失败，请重试");
        }
    }
    m_passwordError = error;
    setLoading(false);
    // error alone is not enough: an address that is already registered leaves it empty, yet nobody
    // has been signed in.
    if (!refused && error.isEmpty()) {
        Q_EMIT done();
    }
}

void LoginViewModel::back()
{
    // The address stays for editing, while the password and nickname are dropped so they don't
    // carry over to another address.
    m_mode = AuthMode::Email;
    m_password.clear();
    m_nickname.clear();
    m_passwordError.clear();
    m_nicknameError.clear();
    Q_EMIT changed();
}

void LoginViewModel::forgotPassword()
{
    if (KitScreens *kit = KitScreens::instance()) {
        runDetached(showForgotPasswordScreen(kit->ui(), QString(), near()), kLoginScreenTag);
    }
}

void LoginViewModel::openAgreement() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().agreementUrl());
    }
}

void LoginViewModel::openPrivacy() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().privacyUrl());
    }
}

} // namespace morvik
