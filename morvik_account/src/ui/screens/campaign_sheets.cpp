/*
 * Turns an announcement into the property map its QML sheets read, and shows either the prompt
 * sheet or the detail sheet. Both show functions take the same path: campaignProperties builds the
 * map, the host presents the view, and the coroutine waits for the string the sheet closes with.
 * Callbacks and links run only after that answer. The campaign is taken by value, so its link and
 * flags are still there when the wait ends.
 */
#include "campaign_sheets.h"

#include "ui/browser/morvik_browser.h"
#include "ui/host/ui_host.h"

#include <algorithm>

namespace morvik {

namespace {

const QUrl kPromptSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/CampaignSheet.qml"));
const QUrl kDetailSheet(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/CampaignDetailSheet.qml"));

struct IconGroup
{
    QStringList keywords;
    const char *icon;
};

} // namespace

QString matchIconForHighlight(const QString &title, const QString &desc)
{
    // Group order decides when a text fits more than one: "云端加密" holds both 云 and 加密, but the
    // cloud group is tested first, so the result is "cloud_done" and not "lock".
    static const std::vector<IconGroup> groups = {
        {{QStringLiteral("同步"), QStringLiteral("云"), QStringLiteral("WebDAV"), QStringLiteral("S3")}, "cloud_done"},
        {{QStringLiteral("AI"), QStringLiteral("智能"), QStringLiteral("总结"), QStringLiteral("助手")}, "sparkles"},
        {{QStringLiteral("安全"), QStringLiteral("加密"), QStringLiteral("保护"), QStringLiteral("私密")}, "lock"},
        {{QStringLiteral("PRO"), QStringLiteral("会员"), QStringLiteral("尊享"), QStringLiteral("特权")}, "premium"},
        {{QStringLiteral("快"), QStringLiteral("效率"), QStringLiteral("性能")}, "speed"},
        {{QStringLiteral("认证"), QStringLiteral("官方"), QStringLiteral("保证")}, "verified"},
    };
    // The space stops a keyword from matching across the seam: a title ending in "A" and a
    // description starting with "I" do not make "AI".
    const QString text = title + QLatin1Char(' ') + desc;
    for (const IconGroup &group : groups) {
        for (const QString &keyword : group.keywords) {
            if (text.contains(keyword, Qt::CaseSensitive)) {
                return QString::fromLatin1(group.icon);
            }
        }
    }
    return QStringLiteral("star");
}

double campaignDetailMaxHeight(double windowHeight)
{
    // A window 600 high gives 528; 400 gives 352, raised to 420; 900 gives 792, cut to 720.
    return std::clamp(windowHeight * 0.88, 420.0, 720.0);
}

QVariantMap campaignProperties(const CampaignConfig &campaign)
{
    QVariantList highlights;
    for (const HighlightItem &item : campaign.highlights) {
        highlights.append(QVariantMap{{QStringLiteral("title"), item.title},
                                      {QStringLiteral("desc"), item.desc},
                                      {QStringLiteral("icon"), matchIconForHighlight(item.title, item.desc)}});
    }
    return {{QStringLiteral("id"), campaign.id},
            {QStringLiteral("type"), campaign.type},
            {QStringLiteral("title"), campaign.title},
            {QStringLiteral("subtitle"), campaign.subtitle},
            // Only a picture on the web: a file address would show a local file.
            {QStringLiteral("image"), CampaignConfig::webLink(campaign.image).value_or(QUrl()).toString()},
            {QStringLiteral("pillText"), campaign.pillText},
            {QStringLiteral("highlights"), highlights},
            {QStringLiteral("actionText"), campaign.actionText},
            {QStringLiteral("actionUrl"), campaign.actionUrl},
            {QStringLiteral("detailText"), campaign.detailText},
            {QStringLiteral("detailUrl"), campaign.detailUrl},
            {QStringLiteral("dismissible"), campaign.dismissible}};
}

QCoro::Task<> showCampaignSheet(UiHost &host, CampaignConfig campaign, std::function<void()> onAction,
                                std::function<void()> onDismiss)
{
    UiView view(kPromptSheet, {{QStringLiteral("campaign"), campaignProperties(campaign)}});
    const std::optional<QVariant> answer = co_await host.present(std::move(view));
    // Closing without an answer becomes an empty string, which matches neither branch below, so no
    // callback runs.
    const QString choice = answer ? answer->toString() : QString();
    if (choice == QLatin1String("action")) {
        if (onAction) {
            onAction();
        }
        if (!campaign.actionUrl.isEmpty()) {
            MorvikBrowser::instance().open(campaign.actionUrl);
        }
    } else if (choice == QLatin1String("dismiss") && campaign.dismissible) {
        // A "dismiss" answer for a campaign that is not dismissible is ignored, so its callback
        // does not run.
        if (onDismiss) {
            onDismiss();
        }
    }
}

QCoro::Task<> showCampaignDetailSheet(UiHost &host, CampaignConfig campaign,
                                      std::function<QCoro::Task<>(QString)> openUrl, std::function<void()> onAction)
{
    UiView view(kDetailSheet, {{QStringLiteral("campaign"), campaignProperties(campaign)}});
    const std::optional<QVariant> answer = co_await host.present(std::move(view));
    if (!answer || answer->toString() != QLatin1String("action")) {
        co_return;
    }
    if (onAction) {
        onAction();
    }
    // Calling an empty std::function throws, so both the link and the function are tested. The
    // wait makes this task end only after openUrl has finished.
    if (!campaign.actionUrl.isEmpty() && openUrl) {
        co_await openUrl(campaign.actionUrl);
    }
}

} // namespace morvik
