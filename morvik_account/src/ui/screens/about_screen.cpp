/*
 * Supplies the about page with its texts and runs its actions. The getters read the config from
 * the shared KitScreens instance on each call and give empty values when there is none. Actions
 * that wait for the user or the network run as detached coroutines, and those that use the view
 * model after an await hold a QPointer to it and stop once the page is gone. The update check and
 * the deletion raise a flag around their request, emit changed() at both flips, and emit settled()
 * when the outcome has been passed on.
 */
#include "about_screen.h"

#include "changelog_sheet.h"
#include "feedback_screen.h"
#include "kit_screens.h"
#include "log/unified_log.h"
#include "providers/account_error.h"
#include "providers/app_config_notifier.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "network/api_error.h"
#include "services/app_update_service.h"
#include "services/changelog_service.h"
#include "services/config_service.h"
#include "services/share_app.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"
#include "utils/detached_task.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace morvik {

namespace {
const QString kAboutScreenTag = QStringLiteral("AboutScreen");
const QUrl kDeleteSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/DeleteAccountSheet.qml"));
const QUrl kContactSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/MakerContactSheet.qml"));

} // namespace

QString aboutVersionText(const QString &versionName, qint64 buildNumber)
{
    if (!versionName.isEmpty()) {
        return buildNumber > 0 ? QStringLiteral("Version %1 (%2)").arg(versionName).arg(buildNumber)
                               : QStringLiteral("Version ") + versionName;
    }
    return buildNumber > 0 ? QStringLiteral("Version ") + QString::number(buildNumber) : QString();
}

// A case-sensitive prefix test, so resource paths, file URLs and empty strings all fail it. The
// maker's avatar and the official account image go through it as well as app icons, and callers
// put an empty string in place of a link that fails.
bool isWebIcon(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

AboutViewModel::AboutViewModel(QObject *parent)
    : KitViewModel(parent)
{
    // Server config changes are passed on as changed(), the notify signal of otherApps, so the
    // page reads the list again. A view model built while there is no kit gets no such updates.
    if (KitScreens *kit = KitScreens::instance()) {
        connect(&kit->kit().appConfig(), &AppConfigNotifier::stateChanged, this, &AboutViewModel::changed);
    }
}

QString AboutViewModel::appName() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().appName : QString();
}

QString AboutViewModel::versionText() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? aboutVersionText(kit->config().appVersion, kit->config().requestVersion) : QString();
}

QString AboutViewModel::slogan() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().slogan : QString();
}

QString AboutViewModel::tagline() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().badgeText : QString();
}

QString AboutViewModel::iconSource() const
{
    KitScreens *kit = KitScreens::instance();
    const QString asset = kit ? kit->config().iconAsset : QString();
    if (asset.isEmpty()) {
        return QString();
    }
    // The same resource has two spellings: QFile looks it up under ":/", while QML loads it by a
    // "qrc:/" URL. An asset "img/logo.png" is thus tested as ":/img/logo.png" and returned as
    // "qrc:/img/logo.png".
    if (QFile::exists(QStringLiteral(":/") + asset)) {
        return QStringLiteral("qrc:/") + asset;
    }
    // Outside the resources only an absolute path to an existing file counts. A relative path
    // gives an empty string, since its meaning would depend on the working directory.
    return QFileInfo(asset).isAbsolute() && QFile::exists(asset) ? QUrl::fromLocalFile(asset).toString() : QString();
}

QVariantMap AboutViewModel::maker() const
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        return {};
    }
    const MorvikAccountConfig &config = kit->config();
    return {{QStringLiteral("name"), config.makerName},
            {QStringLiteral("bio"), config.makerBio},
            {QStringLiteral("avatar"), isWebIcon(config.makerAvatarUrl) ? config.makerAvatarUrl : QString()},
            {QStringLiteral("home"), config.makerHomeUrl},
            {QStringLiteral("producedBy"), config.branding.producedBy},
            {QStringLiteral("role"), config.branding.role},
            {QStringLiteral("company"), config.branding.company}};
}

QVariantList AboutViewModel::contacts() const
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        return {};
    }
    const MorvikAccountConfig &config = kit->config();
    const auto cell = [](const QString &title, const QString &badge, const QString &color, const QString &subtitle) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("badge"), badge},
                           {QStringLiteral("color"), color},
                           {QStringLiteral("subtitle"), subtitle}};
    };
    // The position of each cell is its identity: openContact() gets the index and switches on it
    // (0 official account, 1 social handle, 2 chat group, 3 feedback). Reordering or inserting a
    // cell here needs the same change there.
    return {cell(QStringLiteral("公众号"), QStringLiteral("微"), QStringLiteral("#07C160"), config.makerOfficialAccountName),
            cell(QStringLiteral("小红书"), QStringLiteral("红"), QStringLiteral("#FF2442"), config.makerSocialHandle),
            cell(QStringLiteral("微信交流群"), QStringLiteral("群"), QStringLiteral("#07C160"), QStringLiteral("和书友一起聊")),
            cell(QStringLiteral("意见反馈"), QStringLiteral("邮"), config.theme.primary.name(), QStringLiteral("问题与建议"))};
}

QString AboutViewModel::footer() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().branding.rights + QStringLiteral(" ") + kit->config().appName : QString();
}

QStringList AboutViewModel::principles() const
{
    KitScreens *kit = KitScreens::instance();
    return kit ? kit->config().principles : QStringList();
}

QVariantList AboutViewModel::otherApps() const
{
    KitScreens *kit = KitScreens::instance();
    QVariantList apps;
    // Until a server config is held there is nothing to recommend, and the list is empty rather
    // than an error.
    if (!kit || !kit->kit().appConfig().config()) {
        return apps;
    }
    for (const AppRecommend &app : kit->kit().appConfig().config()->otherApps) {
        apps.append(QVariantMap{{QStringLiteral("name"), app.name},
                                {QStringLiteral("icon"), isWebIcon(app.icon) ? app.icon : QString()},
                                {QStringLiteral("link"), app.link},
                                {QStringLiteral("desc"), app.desc}});
    }
    return apps;
}

void AboutViewModel::checkUpdate()
{
    // The guard against a second check sits here and not in checkUpdateFlow(), so a direct call to
    // the flow bypasses it. QCoro tasks start running at once, so when a kit exists m_checking is
    // already set by the time this method returns.
    if (!m_checking) {
        runDetached(checkUpdateFlow(), kAboutScreenTag);
    }
}

QCoro::Task<> AboutViewModel::checkUpdateFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AboutViewModel> self(this);
    m_checking = true;
    Q_EMIT changed();
    bool failed = false;
    std::optional<AppVersionConfig> offer;
    try {
        const AppServerConfig config = co_await kit->kit().configService().refresh(std::nullopt, std::nullopt);
        offer = config.version;
    } catch (...) {
        // The exception is only noted here. The message waits until after the await's self check,
        // and every outcome then passes the common end that lowers m_checking.
        failed = true;
    }
    // The page can close while the request runs. From here on members are touched and signals
    // emitted, which needs a living object.
    if (!self) {
        co_return;
    }
    if (failed) {
        kit->showSnack(QStringLiteral("检查更新失败，请稍后重试"), std::chrono::seconds(4), SnackBar::kDanger);
    } else if (offer && offer->shouldPrompt(kit->config().requestVersion)) {
        BoomSheetOptions options;
        options.title = QStringLiteral("发现新版本 ") + offer->name;
        options.message = offer->changelog.isEmpty() ? QStringLiteral("新版本已经可用，建议更新后体验。") : offer->changelog;
        options.closable = BoomClosable::Prompted;
        options.actions = {BoomSheetAction{QStringLiteral("稍后"), BoomActionStyle::Secondary, false, {}},
                           BoomSheetAction{QStringLiteral("去下载"), BoomActionStyle::Primary, true, {}}};
        const AppVersionConfig chosen = *offer;
        // The sheet gets a task of its own, so m_checking falls and settled() fires without
        // waiting for the user's answer. The lambda captures copies and not `this`, so the
        // download can still start after the about page has closed.
        spawnDetached(kAboutScreenTag, [kit, options, chosen]() -> QCoro::Task<> {
            const std::optional<QVariant> answer = co_await showBoomSheet(kit->ui(), options);
            // An answer is empty when the sheet was closed without a choice, and that counts as
            // declining. The URL opener may be null, so it is tested before it is dereferenced for
            // the service.
            if (answer && answer->toBool() && kit->urls()) {
                // A local of the coroutine, so it stays alive across the await that uses it.
                AppUpdateService service(*kit->urls());
                if (const std::optional<QString> failure = co_await tryStartUpdateFlow(service, chosen)) {
                    kit->showSnack(*failure);
                }
            }
        });
    } else {
        // Reached when shouldPrompt() declines the offered version, and also when the server's
        // config carries no version at all.
        kit->showSnack(QStringLiteral("当前已是最新版本"), std::chrono::seconds(4), SnackBar::kSuccess);
    }
    m_checking = false;
    Q_EMIT changed();
    Q_EMIT settled();
}

void AboutViewModel::showChangelog()
{
    runDetached(changelogFlow(), kAboutScreenTag);
}

QCoro::Task<> AboutViewModel::changelogFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    // The changelog that loads locally is preferred; without one the online page opens instead. No
    // member is used after the await, so this flow needs no QPointer to the view model.
    std::optional<Changelog> changelog = kit->changelogs().loadCurrent(kit->config());
    if (changelog) {
        co_await showChangelogSheet(*kit, std::move(*changelog));
    } else {
        UnifiedLog::debug(kAboutScreenTag, QStringLiteral("[morvik_account][AboutScreen] 本地更新日志缺失，回退线上: version=")
                                    + kit->config().appVersion);
        kit->openLink(kit->config().changelogUrl());
    }
}

void AboutViewModel::openDocs() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().docsUrl());
    }
}

void AboutViewModel::openAgreement() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().agreementUrl());
    }
}

void AboutViewModel::openPrivacy() const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(kit->config().privacyUrl());
    }
}

void AboutViewModel::openLink(const QString &url) const
{
    if (KitScreens *kit = KitScreens::instance()) {
        kit->openLink(url);
    }
}

void AboutViewModel::recommend()
{
    runDetached(recommendFlow(), kAboutScreenTag);
}

QCoro::Task<> AboutViewModel::recommendFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AboutViewModel> self(this);
    const bool shared = co_await presentShareAppSheet(kit->config());
    // If the page went away in the meantime, neither the success nor the failure message is shown.
    if (!self) {
        co_return;
    }
    if (shared) {
        kit->showSnack(QStringLiteral("推荐文案已复制，可直接粘贴分享"));
    } else {
        kit->showSnack(QStringLiteral("复制推荐文案失败，请稍后重试"), std::chrono::seconds(4), SnackBar::kDanger);
    }
}

void AboutViewModel::openContact(int index)
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        return;
    }
    // The indices are the cell positions in contacts(). Cells 0 and 2 share one sheet flow, with
    // index 2 choosing the chat group; cell 1 copies the handle directly without a sheet; an index
    // outside 0 to 3 is ignored.
    switch (index) {
    case 0:
    case 2:
        runDetached(contactSheetFlow(index == 2), kAboutScreenTag);
        break;
    case 1:
        kit->copyContact(kit->config().makerSocialHandle, QStringLiteral("小红书账号已复制"));
        break;
    case 3:
        openFeedback();
        break;
    default:
        break;
    }
}

QCoro::Task<> AboutViewModel::contactSheetFlow(bool group)
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AboutViewModel> self(this);
    const MorvikAccountConfig &config = kit->config();
    // Copied before the sheet opens, so the text that reaches the clipboard is the one the sheet
    // was given, even if the config changes while it is up.
    const QString value = group ? config.contactChatId : config.makerOfficialAccountName;
    QVariantMap properties{{QStringLiteral("kind"), group ? QStringLiteral("chatGroup") : QStringLiteral("officialAccount")},
                           {QStringLiteral("value"), value}};
    if (group) {
        properties.insert(QStringLiteral("intro"), QStringLiteral("想和其他书友聊聊读书、提提建议，可以加我微信，拉你进 ")
                                                       + config.appName + QStringLiteral(" 交流群。"));
        properties.insert(QStringLiteral("remark"), config.appName);
        properties.insert(QStringLiteral("hint"), QStringLiteral("添加好友时请备注 ") + config.appName
                                                      + QStringLiteral("，我看到后会拉你进群。"));
    } else {
        properties.insert(QStringLiteral("intro"), QStringLiteral("新版本、使用技巧和读书笔记都会先发在公众号，微信扫码即可关注。"));
        properties.insert(QStringLiteral("image"), isWebIcon(config.makerOfficialAccountImageUrl)
                                                       ? config.makerOfficialAccountImageUrl : QString());
    }
    UiView view(kContactSheet, std::move(properties));
    const std::optional<QVariant> answer = co_await kit->ui().present(std::move(view));
    // Only an accepted true leads to the copy. Closing the sheet gives an empty answer and ends
    // the flow silently.
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    kit->copyContact(value, group ? QStringLiteral("微信号已复制到剪贴板") : QStringLiteral("公众号名已复制"));
}

void AboutViewModel::openFeedback()
{
    if (KitScreens *kit = KitScreens::instance()) {
        runDetached(showFeedbackScreen(kit->ui(), near()), kAboutScreenTag);
    }
}

void AboutViewModel::deleteAccount()
{
    runDetached(deleteAccountFlow(), kAboutScreenTag);
}

QCoro::Task<> AboutViewModel::deleteAccountFlow()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AboutViewModel> self(this);
    // Checked before the sheet opens, so a user without a session is not asked to confirm a
    // deletion that cannot happen.
    if (!kit->kit().isLoggedIn()) {
        kit->showSnack(QStringLiteral("你还没有登录，用不了"), std::chrono::seconds(4), SnackBar::kDanger);
        co_return;
    }
    UiView view(kDeleteSheet);
    const std::optional<QVariant> answer = co_await kit->ui().present(std::move(view));
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    // The deletion itself asks nothing; the confirmation above is the only one, so other callers
    // of performDeletion() have to obtain consent first.
    co_await performDeletion();
}

QCoro::Task<> AboutViewModel::performDeletion()
{
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    QPointer<AboutViewModel> self(this);
    m_busy = true;
    Q_EMIT changed();
    // Three outcomes in one value: true means deleted, false means there was no login to delete,
    // and unset means the call threw.
    std::optional<bool> deleted;
    QString failure;
    try {
        deleted = co_await kit->kit().session().deleteAccount();
    } catch (const ApiError &error) {
        failure = error.message();
    } catch (const AccountError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    m_busy = false;
    Q_EMIT changed();
    // An unset optional equals neither true nor false, so a thrown error passes both comparisons
    // and lands in the last branch.
    if (deleted == true) {
        BoomSheetOptions options;
        options.title = QStringLiteral("注销完成");
        options.message = QStringLiteral("已完成注销操作，账号及关联数据已删除。\n\n如有需要，可重新注册使用。");
        options.closable = BoomClosable::Prompted;
        options.actions = {BoomSheetAction{QStringLiteral("知道了"), BoomActionStyle::Primary, true, {}}};
        // The lambda captures nothing and takes its data as parameters, because a coroutine keeps
        // its parameters in its own frame. Captures would live in the temporary lambda object,
        // which is gone after this statement while the sheet is still open.
        runDetached([](KitScreens *kit, BoomSheetOptions options) -> QCoro::Task<> {
            co_await showBoomSheet(kit->ui(), std::move(options));
        }(kit, std::move(options)),
                    kAboutScreenTag);
    } else if (deleted == false) {
        kit->showSnack(QStringLiteral("未登录，无需注销"), std::chrono::seconds(4), SnackBar::kDanger);
    } else {
        if (failure.startsWith(QLatin1String("Exception: "))) {
            // The prefix is 11 characters long, so "Exception: timeout" is shown as "timeout". A
            // message made of the prefix alone becomes empty and gives way to the general text
            // below.
            failure = failure.mid(11);
        }
        kit->showSnack(failure.isEmpty() ? QStringLiteral("注销失败，请稍后重试") : failure, std::chrono::seconds(4), SnackBar::kDanger);
    }
    Q_EMIT settled();
}

} // namespace morvik
