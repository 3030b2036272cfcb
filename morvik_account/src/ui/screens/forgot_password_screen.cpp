/*
 * Runs a two-step password reset: sendFlow() has a code mailed to the address, then resetFlow()
 * sends that code and the new password to the session. The two invokable methods start these
 * coroutines detached and do nothing while m_loading is set. Only a successful send moves m_step
 * to 1 and starts the resend countdown. Both flows copy their input before awaiting and check a
 * QPointer afterwards, because the page and its model can be destroyed while a request is running.
 */
#include "forgot_password_screen.h"

#include "kit_screens.h"
#include "platform/clock.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QPointer>

namespace morvik {

namespace {
const QString kForgotPasswordScreenTag = QStringLiteral("ForgotPasswordScreen");
const QUrl kForgotPasswordPageUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/ForgotPasswordPage.qml"));
} // namespace

QCoro::Task<> showForgotPasswordScreen(UiHost &host, QString email, QObject *near)
{
    UiView view(kForgotPasswordPageUrl, {{QStringLiteral("initialEmail"), email}}, near, true);
    // The host is held by reference across this await, so it has to outlive the presented page.
    co_await host.present(std::move(view));
}

ForgotPasswordViewModel::ForgotPasswordViewModel(QObject *parent)
    : QObject(parent)
{
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the complete
// type to delete it.
ForgotPasswordViewModel::~ForgotPasswordViewModel() = default;

void ForgotPasswordViewModel::setEmail(const QString &email)
{
    // From step 1 on, edits to the address are dropped. The comparison keeps a two-way binding
    // from signalling again for the same text.
    if (m_step == 0 && email != m_email) {
        m_email = email;
        Q_EMIT changed();
    }
}

void ForgotPasswordViewModel::setLoading(bool loading)
{
    // Signals even when the value stays the same: the flows set step and error fields first and
    // count on this call to publish them.
    m_loading = loading;
    Q_EMIT changed();
}

void ForgotPasswordViewModel::sendCaptcha()
{
    // A QCoro task runs at once up to its first suspension, so m_loading is already set when a
    // second click arrives.
    if (!m_loading) {
        runDetached(sendFlow(), kForgotPasswordScreenTag);
    }
}

void ForgotPasswordViewModel::resetPassword()
{
    if (!m_loading) {
        runDetached(resetFlow(), kForgotPasswordScreenTag);
    }
}

QCoro::Task<> ForgotPasswordViewModel::sendFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<ForgotPasswordViewModel> self(this);
    const QString email = trimUnicode(m_email);
    // Only a rough check: "a@" passes and goes to the server, while "abc" or blanks stop here.
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        m_emailError = QStringLiteral("请输入有效邮箱");
        Q_EMIT changed();
        co_return;
    }
    m_emailError.clear();
    setLoading(true);
    bool sent = false;
    // An exception and a false result end the same way: the step stays, no countdown starts, and
    // the user can try again at once.
    try {
        sent = co_await kit->kit().session().sendCaptcha(email);
    } catch (...) {
        sent = false;
    }
    // After destruction no member may be touched, not even to clear m_loading.
    if (!self) {
        co_return;
    }
    if (sent) {
        m_step = 1;
        startCountdown();
    } else {
        m_emailError = QStringLiteral("发送失败，请重试");
    }
    setLoading(false);
}

void ForgotPasswordViewModel::startCountdown()
{
    KitScreens *kit = KitScreens::instance();
    m_countdown = kResendSeconds;
    // The timer is created and connected once and then reused for later sends. A second connection
    // would take two off the countdown on each tick.
    if (!m_timer) {
        m_timer = (kit ? kit->kit().clock() : Clock::system()).createTimer();
        m_timer->setRepeating(true);
        // The timer belongs to this model: it stops when the page goes.
        connect(m_timer.get(), &Timer::timeout, this, [this] {
            // Starting from 60, the first tick gives 59 and the sixtieth gives 0, which stops the
            // timer.
            --m_countdown;
            if (m_countdown <= 0) {
                m_countdown = 0;
                m_timer->stop();
            }
            Q_EMIT changed();
        });
    }
    m_timer->stop();
    m_timer->start(std::chrono::seconds(1));
    Q_EMIT changed();
}

QCoro::Task<> ForgotPasswordViewModel::resetFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<ForgotPasswordViewModel> self(this);
    const QString email = trimUnicode(m_email);
    const QString captcha = trimUnicode(m_captcha);
    // Not trimmed, unlike the code: spaces count as part of the password.
    const QString password = m_newPassword;
    m_captchaError = captcha.isEmpty() ? QStringLiteral("请输入验证码") : QString();
    // The first failing rule wins: "abc" with a different confirmation reports the length, not the
    // mismatch. Code and password are both checked before returning, so both errors can show
    // together.
    m_newPasswordError = password.isEmpty()                 ? QStringLiteral("请输入新密码")
                         : password.size() < 6              ? QStringLiteral("密码至少6位")
                         : password != m_confirmation       ? QStringLiteral("两次密码不一致")
                                                            : QString();
    if (!m_captchaError.isEmpty() || !m_newPasswordError.isEmpty()) {
        Q_EMIT changed();
        co_return;
    }
    setLoading(true);
    // Has three outcomes: empty when the call threw, false when the server refused, true when the
    // password was changed.
    std::optional<bool> changedOnServer;
    try {
        changedOnServer = co_await kit->kit().session().modifyPassword(email, password, captcha);
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    if (!changedOnServer) {
        m_captchaError = QStringLiteral("重置失败，请重试");
    } else if (!*changedOnServer) {
        m_captchaError = QStringLiteral("验证码错误或已过期");
    }
    setLoading(false);
    if (changedOnServer.value_or(false)) {
        SnackBar snackBar;
        snackBar.text = QStringLiteral("密码重置成功，请重新登录");
        snackBar.background = SnackBar::kSuccess;
        kit->ui().showSnackBar(std::move(snackBar));
        // Comes last, once loading is cleared and the flow is finished with the model.
        Q_EMIT done();
    }
}

} // namespace morvik
