#pragma once

#include "account_theme.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace morvik {

// The four lines of the about screen's maker card.
struct MorvikAccountBranding
{
    QString company;
    QString role;
    QString producedBy;
    QString rights;
};

// The app's configuration of the account kit, filled once by the app's entry.
struct MorvikAccountConfig
{
    QString appId;
    QString appName;
    QString iconAsset;
    MorvikAccountTheme theme;
    QUrl apiBaseUrl;
    // "{app}" in these stands for appCode.
    QString agreementUrlTemplate;
    QString privacyUrlTemplate;
    QString docsUrlTemplate;
    QString changelogUrlTemplate;
    QString appCode;
    // The kit's account features (sign-in, registration, the account page).
    bool enableAccount = true;
    int privacyVersion = 1;
    // The build number.
    int requestVersion = 0;
    QString appVersion;
    // Screens the kit offers from the about and settings pages.
    bool enableFeedback = true;
    bool enableChangelog = true;
    bool showOtherApps = false;
    QString contactChatId;
    QString slogan;
    QStringList principles;
    QString badgeText;
    QString extraText;
    // Announcements (promotions and notices) from the remote configuration.
    bool enableCampaigns = true;
    QString shareSlogan;
    QString shareText;
    QString toolsUrl;
    QString toolsText;
    QString shareAppUrl;
    QString makerName;
    QString makerBio;
    QString makerAvatarUrl;
    QString makerHomeUrl;
    QString makerSocialHandle;
    QString makerOfficialAccountImageUrl;
    QString makerOfficialAccountName;
    QString makerEmail;
    QString makerExtra;
    MorvikAccountBranding branding;

    QString agreementUrl() const;
    QString privacyUrl() const;
    QString docsUrl() const;
    QString changelogUrl() const;
    QString resolvedShareAppUrl() const;
    QString resolvedShareSlogan() const;
    QString resolvedShareText() const;
};

} // namespace morvik
