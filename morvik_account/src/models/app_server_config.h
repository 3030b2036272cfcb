#pragma once

#include "account_session.h"
#include "app_version_config.h"
#include "campaign_config.h"

#include <optional>
#include <vector>

namespace morvik {

// One of the maker's other apps, shown on the about screen.
struct AppRecommend
{
    QString name;
    QString icon;
    QString link;
    QString desc;

    static AppRecommend fromJson(const OrderedJson &json);
};

// The remote app configuration: update offer, announcements, the signed-in
// user's fresh session and the maker's other apps.
struct AppServerConfig
{
    std::vector<AppRecommend> otherApps;
    std::optional<AppVersionConfig> version;
    std::vector<CampaignConfig> activities;
    std::optional<AccountSession> session;
    qint64 statusCode = 600;
    QString statusMsg;

    // Reads the data object of the answer; throws JsonFormatError when a member
    // has a shape the reader refuses.
    static AppServerConfig fromJson(const OrderedJson &data, qint64 statusCode, const QString &statusMsg);
};

} // namespace morvik
