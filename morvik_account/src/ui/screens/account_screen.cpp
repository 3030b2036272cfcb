/*
 * Turns the shared session into the texts and flags that the account page binds to, and starts the
 * coroutines behind its buttons. The getters ask the session afresh on every call, so no copy of
 * it is kept here; its stateChanged is passed on as changed, which makes QML read them again. The
 * only state held here is the refreshing flag, which refreshFlow raises and lowers around the
 * configuration refresh.
 */
#include "account_screen.h"

#include "account_info_screen.h"
#include "kit_screens.h"
#include "providers/app_config_notifier.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <QPointer>

namespace morvik {

namespace {
const QString kAccountScreenTag = QStringLiteral("AccountScreen");
const QUrl kAccountPageUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/AccountPage.qml"));
const QUrl kLoginPage(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/LoginPage.qml"));

QString firstCharacter(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    // A character outside the basic plane takes two UTF-16 units, so a leading high surrogate is
    // taken with its partner: an emoji gives left(2), "anna" gives left(1) and then "A". The size
    // check covers a text that consists of a lone surrogate.
    const qsizetype length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper();
}
} // namespace

QString accountLetter(const QString &nickname, const QString &email)
{
    if (!nickname.isEmpty()) {
        return firstCharacter(nickname);
    }
    if (!email.isEmpty()) {
        return firstCharacter(email);
    }
    return QStringLiteral("M");
}

QCoro::Task<> showAccountScreen(UiHost &host, QObject *near)
{
    UiView view(kAccountPageUrl, {}, near, true);
    co_await host.present(std::move(view));
}

AccountViewModel::AccountViewModel(QObject *parent)
    : KitViewModel(parent)
{
    if (KitScreens *kit = KitScreens::instance()) {
        connect(&kit->kit().session(), &SessionNotifier::stateChanged, this, &AccountViewModel::changed);
    }
}

std::optional<AccountSession> AccountViewModel::session() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->kit().session().session() : std::nullopt;
}

QString AccountViewModel::state() const
{
    KitScreens *kit = KitScreens::instance();
    // Without the kit the page reports "data" with nobody signed in, so it shows the logged-out
    // view rather than waiting.
    if (!kit) {
        return QStringLiteral("data");
    }
    switch (kit->kit().session().state()) {
    case SessionNotifier::State::Loading:
        return QStringLiteral("loading");
    case SessionNotifier::State::Error:
        return QStringLiteral("error");
    case SessionNotifier::State::Data:
        break;
    }
    return QStringLiteral("data");
}

bool AccountViewModel::loggedIn() const
{
    return session().has_value();
}

QString AccountViewModel::displayName() const
{
    const auto current = session();
    return !current ? QString() : current->nickname.isEmpty() ? current->email : current->nickname;
}

QString AccountViewModel::email() const
{
    const auto current = session();
    return current ? current->email : QString();
}

QString AccountViewModel::letter() const
{
    const auto current = session();
    return current ? accountLetter(current->nickname, current->email) : QStringLiteral("M");
}

void AccountViewModel::refresh()
{
    // A second refresh is dropped while one runs. This works because a QCoro task starts running
    // at once: refreshFlow raises the flag before its first suspension, so the next call already
    // sees it.
    if (!m_refreshing) {
        runDetached(refreshFlow(true), kAccountScreenTag);
    }
}

void AccountViewModel::retry()
{
    runDetached(refreshFlow(false), kAccountScreenTag);
}

QCoro::Task<> AccountViewModel::refreshFlow(bool showProgress)
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    if (showProgress) {
        m_refreshing = true;
        Q_EMIT changed();
    }
    // The exception is held back until the flag is lowered, then rethrown to the detached runner.
    // Rethrowing at once would leave the page refreshing and block later refreshes.
    std::exception_ptr failure;
    try {
        co_await kit->kit().appConfig().refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && showProgress) {
        m_refreshing = false;
        Q_EMIT changed();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AccountViewModel::login()
{
    if (KitScreens *kit = KitScreens::instance()) {
        spawnDetached(kAccountScreenTag, [kit, near = QPointer<QObject>(near())]() -> QCoro::Task<> {
            UiView view(kLoginPage, {}, near, true);
            co_await kit->ui().present(std::move(view));
        });
    }
}

void AccountViewModel::openDetails()
{
    if (KitScreens *kit = KitScreens::instance()) {
        runDetached(showAccountInfoScreen(kit->ui(), near()), kAccountScreenTag);
    }
}

} // namespace morvik
