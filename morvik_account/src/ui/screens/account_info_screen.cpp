/*
 * Runs the account page and the nickname form. The page's getters read the current session on each
 * call and keep no copy, so a session change only has to be passed on as changed() for the page to
 * refresh. Nickname changes and logout go through the session notifier in detached coroutines,
 * which check after each await that their object still exists before they touch it or report the
 * result.
 */
#include "account_info_screen.h"

#include "account_screen.h"
#include "forgot_password_screen.h"
#include "kit_screens.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

namespace morvik {

namespace {
const QString kAccountInfoScreenTag = QStringLiteral("AccountInfoScreen");
const QUrl kAccountInfoPageUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/AccountInfoPage.qml"));
const QUrl kNicknameSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/EditNicknameSheet.qml"));

std::optional<AccountSession> currentSession()
{
    KitScreens *kit = KitScreens::instance();
    // Empty both when nobody is logged in and when there is no kit; callers treat the two alike.
    return kit ? kit->kit().session().session() : std::nullopt;
}

void showSnack(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4))
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->showSnack(text, duration);
    }
}
} // namespace

// Takes milliseconds since the epoch and treats zero or less as unknown. The day is that of the
// local time zone: 1700000000000 is 2023-11-14 in UTC but 2023-11-15 at UTC+8.
QString registrationDate(qint64 createdAtMs)
{
    if (createdAtMs <= 0) {
        return QStringLiteral("-");
    }
    return QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<> showAccountInfoScreen(UiHost &host, QObject *near)
{
    UiView view(kAccountInfoPageUrl, {}, near, true);
    co_await host.present(std::move(view));
}

NicknameForm::NicknameForm(QObject *parent)
    : QObject(parent)
{
}

void NicknameForm::setText(const QString &text)
{
    // The limit is applied to the stored text, and changed() follows even if the cut leaves m_text
    // as it was, so a bound field can fall back to the kept text.
    m_text = cutAtCodePoint(text, kMaxUnits);
    Q_EMIT changed();
}

QString NicknameForm::counter() const
{
    // size() counts UTF-16 units, not visible characters, so a single emoji outside the basic
    // plane reads "2/20". The 20 is written out and does not follow kMaxUnits.
    return QString::number(m_text.size()) + QStringLiteral("/20");
}

bool NicknameForm::canSave() const
{
    return !m_saving && !trimUnicode(m_text).isEmpty();
}

void NicknameForm::save()
{
    if (canSave()) {
        runDetached(saveFlow(), kAccountInfoScreenTag);
    }
}

QCoro::Task<> NicknameForm::saveFlow()
{
    KitScreens *kit = KitScreens::instance();
    const QString nickname = trimUnicode(m_text);
    // Repeats the conditions of canSave(), so a flow started without save() still cannot send a
    // blank nickname or overlap a running save. The trimmed text is what gets sent.
    if (!kit || nickname.isEmpty() || m_saving) {
        co_return;
    }
    QPointer<NicknameForm> self(this);
    m_saving = true;
    Q_EMIT changed();
    const std::optional<AccountSession> session = co_await kit->kit().session().updateNickname(nickname);
    if (!self) {
        co_return;
    }
    m_saving = false;
    Q_EMIT changed();
    // An empty session means the update failed. saved() is emitted on success only, while
    // settled() follows either result.
    if (session) {
        showSnack(QStringLiteral("昵称已更新"));
        Q_EMIT saved();
    } else {
        showSnack(QStringLiteral("修改失败，请重试"));
    }
    Q_EMIT settled();
}

AccountInfoViewModel::AccountInfoViewModel(QObject *parent)
    : KitViewModel(parent)
{
    if (KitScreens *kit = KitScreens::instance()) {
        // A session change can alter what any of the getters return, so one signal covers them
        // all.
        connect(&kit->kit().session(), &SessionNotifier::stateChanged, this, &AccountInfoViewModel::changed);
    }
}

bool AccountInfoViewModel::loggedIn() const
{
    return currentSession().has_value();
}

QString AccountInfoViewModel::displayName() const
{
    const auto session = currentSession();
    // Falls back to the email while no nickname is set.
    return !session ? QString() : session->nickname.isEmpty() ? session->email : session->nickname;
}

QString AccountInfoViewModel::email() const
{
    const auto session = currentSession();
    return session ? session->email : QString();
}

QString AccountInfoViewModel::nickname() const
{
    const auto session = currentSession();
    return session ? session->nickname : QString();
}

QString AccountInfoViewModel::letter() const
{
    const auto session = currentSession();
    return session ? accountLetter(session->nickname, session->email) : QStringLiteral("M");
}

QVariantList AccountInfoViewModel::details() const
{
    const auto session = currentSession();
    if (!session) {
        return {};
    }
    const auto row = [](const QString &label, const QString &value, bool copyable) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), value.isEmpty() ? QStringLiteral("-") : value},
                           {QStringLiteral("copyable"), copyable && !value.isEmpty()}};
    };
    return {row(QStringLiteral("用户 ID"), session->userid, true),
            row(QStringLiteral("注册时间"), registrationDate(session->createdAt), false),
            row(QStringLiteral("设备 ID"), session->deviceId, true)};
}

void AccountInfoViewModel::copy(const QString &text) const
{
    if (text.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    // One second instead of the default four, as a brief confirmation.
    showSnack(QStringLiteral("已复制"), std::chrono::seconds(1));
}

void AccountInfoViewModel::editNickname()
{
    runDetached(nicknameFlow(), kAccountInfoScreenTag);
}

QCoro::Task<> AccountInfoViewModel::nicknameFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    // The nickname is read before the await and nothing of the view model is used after it, so no
    // QPointer is needed. The sheet's result is ignored.
    UiView view(kNicknameSheet, {{QStringLiteral("initialNickname"), nickname()}});
    co_await kit->ui().present(std::move(view));
}

void AccountInfoViewModel::changePassword()
{
    if (KitScreens *kit = KitScreens::instance()) {
        runDetached(showForgotPasswordScreen(kit->ui(), email(), near()), kAccountInfoScreenTag);
    }
}

void AccountInfoViewModel::logout()
{
    runDetached(logoutFlow(), kAccountInfoScreenTag);
}

QCoro::Task<> AccountInfoViewModel::logoutFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AccountInfoViewModel> self(this);
    BoomSheetOptions options;
    options.title = QStringLiteral("退出登录");
    options.message = QStringLiteral("退出后本地账号信息将被清除\n确定退出吗？");
    options.closable = BoomClosable::Prompted;
    options.actions = {BoomSheetAction{QStringLiteral("退出"), BoomActionStyle::DangerFilled, true, {}},
                       BoomSheetAction{QStringLiteral("取消"), BoomActionStyle::Secondary, false, {}}};
    const std::optional<QVariant> answer = co_await showBoomSheet(kit->ui(), std::move(options));
    // Cancelling gives false and closing the sheet gives an empty answer; both leave the session
    // untouched.
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    co_await kit->kit().session().logout();
    // A second check, because the page may also close during the logout. The logout has then
    // already run, and only the message and done() are left out.
    if (!self) {
        co_return;
    }
    showSnack(QStringLiteral("已退出登录"));
    Q_EMIT done();
}

void AccountInfoViewModel::openAgreement() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().agreementUrl());
    }
}

void AccountInfoViewModel::openPrivacy() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().privacyUrl());
    }
}

} // namespace morvik
