/*
 * Opens the account kit's pages and sheets on a ShotStage, filled with made-up content. Each stage
 * function builds its data, hands a task to stage.open and returns without waiting for the view to
 * close. Pages are loaded by QML file name through page(), while sheets and some screens have show
 * functions of their own. The account stages go through signedIn, which logs the demo reader in
 * before it opens the screen.
 */
#include "kit_shots.h"

#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "services/changelog_service.h"
#include "services/session_storage.h"
#include "shot_director.h"
#include "ui/host/ui_host.h"
#include "ui/screens/account_info_screen.h"
#include "ui/screens/account_screen.h"
#include "ui/screens/campaign_sheets.h"
#include "ui/screens/changelog_sheet.h"
#include "ui/screens/feedback_screen.h"
#include "ui/screens/forgot_password_screen.h"
#include "ui/screens/kit_screens.h"
#include "ui/screens/update_prompt.h"

#include <QDateTime>

#include <functional>

namespace wren {

namespace {

// A plain function that returns present()'s task and no coroutine itself, so `file` is read before
// the call returns and a temporary may be passed for it.
QCoro::Task<std::optional<QVariant>> page(morvik::UiHost &ui, const QString &file)
{
    morvik::UiView view(QUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/") + file), {}, nullptr, true);
    return ui.present(std::move(view));
}

// Builds an announcement that is running now: it started yesterday and ends in 20 days, both
// counted from the current time, so it does not expire as the code ages. Callers change the fields
// they want different.
morvik::CampaignConfig demoCampaign(const QString &id, const QString &type)
{
    const QDateTime now = QDateTime::currentDateTime();
    morvik::CampaignConfig campaign;
    campaign.id = id;
    campaign.type = type;
    campaign.title = QStringLiteral("云盘同步上线：书、划线和阅读记录在多台电脑间同步");
    campaign.subtitle = QStringLiteral("用你自己的 WebDAV 或 S3 网盘，数据只进你自己的空间。");
    campaign.pillText = QStringLiteral("新功能");
    campaign.highlights = {{QStringLiteral("多端同步"), QStringLiteral("书架、进度与划线自动合并")},
                           {QStringLiteral("私有加密"), QStringLiteral("凭据只保存在本机钥匙串")},
                           {QStringLiteral("AI 总结"), QStringLiteral("Ask AI about this chapter")}};
    campaign.actionText = QStringLiteral("去设置");
    campaign.actionUrl = QStringLiteral("https://example.com/sync");
    campaign.detailUrl = QStringLiteral("https://example.com/sync/rules");
    campaign.startTime = now.addDays(-1).toString(Qt::ISODate);
    campaign.endTime = now.addDays(20).toString(Qt::ISODate);
    return campaign;
}

// Signs the demo reader in on the shots' maker server (tools/shots.sh); the
// page then shows whoever is signed in, or the way to log in.
QCoro::Task<> signedIn(std::function<QCoro::Task<>()> open)
{
    // The login runs when nobody is signed in, so a second account shot reuses the session of the
    // first. `open` is awaited on each path, also without a kit or after a failed login.
    morvik::KitScreens *kit = morvik::KitScreens::instance();
    if (kit && !kit->kit().session().isLoggedIn()) {
        try {
            QString email = QStringLiteral("lin.reader@example.com");
            QString password = QStringLiteral("shots-password");
            co_await kit->kit().session().login(std::move(email), std::move(password));
        } catch (const std::exception &) {
            // Without the shots' server the page shows its signed-out form.
        }
    }
    co_await open();
}

} // namespace

void stageLoginPage(ShotStage &stage)
{
    stage.open(page(stage.ui(), QStringLiteral("LoginPage.qml")));
}

void stagePasswordReset(ShotStage &stage)
{
    stage.open(morvik::showForgotPasswordScreen(stage.ui(), QStringLiteral("reader@example.com")));
}

void stageUpdatePrompt(ShotStage &stage)
{
    morvik::AppVersionConfig offer;
    offer.name = QStringLiteral("0.4.0");
    offer.code = 60;
    // The lines use different list markers on purpose of variety: "1.", "2、", "-", "•" and "3)",
    // in Chinese and English, with a thousands separator in one of them.
    offer.changelog = QStringLiteral("1. 新增云盘同步：WebDAV 与 S3\n2、PDF 划线支持波浪线与直线\n- 书架搜索更快，1,000 本书也能即时筛选\n"
                                     "• 修复某些 EPUB 目录为空的问题\n3) Reading statistics now count PDF pages");
    stage.open(morvik::showUpdatePromptSheet(stage.ui(), offer, false));
}

void stageChangelog(ShotStage &stage)
{
    morvik::KitScreens *kit = morvik::KitScreens::instance();
    if (!kit) {
        return;
    }
    // Without a changelog for the current configuration no sheet is opened, and the shot shows the
    // window as it is.
    if (std::optional<morvik::Changelog> changelog = kit->changelogs().loadCurrent(kit->config())) {
        stage.open(morvik::showChangelogSheet(*kit, std::move(*changelog)));
    }
}

void stageCampaignSheet(ShotStage &stage)
{
    stage.open(morvik::showCampaignSheet(stage.ui(), demoCampaign(QStringLiteral("demo-promo"), QStringLiteral("promo")), {}, {}));
}

void stageCampaignCenter(ShotStage &stage)
{
    morvik::KitScreens *kit = morvik::KitScreens::instance();
    if (!kit) {
        return;
    }
    // Three announcements in different states: this one ended three days ago and has no pill text,
    // the promo runs for 20 more days, and the last ends in five hours.
    morvik::CampaignConfig ended = demoCampaign(QStringLiteral("demo-ended"), QStringLiteral("notice"));
    ended.title = QStringLiteral("春季阅读打卡（已结束）");
    ended.pillText.clear();
    ended.endTime = QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate);
    morvik::CampaignConfig soon = demoCampaign(QStringLiteral("demo-soon"), QStringLiteral("notice"));
    soon.title = QStringLiteral("限时：导出 Markdown 笔记模板");
    soon.endTime = QDateTime::currentDateTime().addSecs(5 * 3600).toString(Qt::ISODate);
    std::vector<morvik::CampaignConfig> campaigns{ended, demoCampaign(QStringLiteral("demo-promo"), QStringLiteral("promo")), soon};
    morvik::ProviderContainer &providers = kit->kit();
    // The lambda captures nothing and takes its data as parameters. A coroutine keeps its
    // parameters in its own frame, but captures belong to the lambda object, which is gone at the
    // end of this statement while the task may still be suspended.
    stage.open([](morvik::ProviderContainer &providers, std::vector<morvik::CampaignConfig> campaigns,
                  morvik::UiHost &ui) -> QCoro::Task<> {
        // The ledger is filled before the page opens, so the page finds the announcements when it
        // loads.
        co_await providers.sessionStorage().mergeCampaignLedger(std::move(campaigns));
        co_await page(ui, QStringLiteral("CampaignCenterPage.qml"));
    }(providers, std::move(campaigns), stage.ui()));
}

void stageFeedback(ShotStage &stage)
{
    stage.open(morvik::showFeedbackScreen(stage.ui()));
}

void stageAccount(ShotStage &stage)
{
    // signedIn takes the callable by value, so its coroutine frame keeps this lambda alive across
    // the login. The captured host reference has to outlive the task.
    stage.open(signedIn([&ui = stage.ui()] { return morvik::showAccountScreen(ui); }));
}

void stageAccountDetails(ShotStage &stage)
{
    stage.open(signedIn([&ui = stage.ui()] { return morvik::showAccountInfoScreen(ui); }));
}

void stageAbout(ShotStage &stage)
{
    stage.open(page(stage.ui(), QStringLiteral("AboutPage.qml")));
}

} // namespace wren
