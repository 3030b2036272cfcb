/*
 * Supplies the values that make the account kit this app's own, and lets the environment override
 * the service hosts and the Baidu client id. A small helper reads one variable and falls back to a
 * built-in text, and both public functions go through it. Nothing is cached: a call reads the
 * environment again and builds a fresh configuration, so start-up code can ask for it repeatedly
 * with the same version name and build number.
 */
#include "app_config.h"

namespace wren {

namespace {
// The maker's hosts; overridable so a test or a staging build can point elsewhere.
QString setting(const char *variable, const char *fallback)
{
    // An unset variable and one set to nothing both arrive here as an empty array, so neither can
    // blank out a host. The fallback is read as Latin-1 and should stay plain ASCII, while an
    // override may hold UTF-8 text.
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : QString::fromUtf8(value);
}

QColor argb(quint32 value)
{
    // fromRgba keeps the top byte as alpha, which the QColor(QRgb) constructor would ignore:
    // 0xFFBC513B becomes alpha 255, red 188, green 81, blue 59.
    return QColor::fromRgba(value);
}
} // namespace

QString readerBaiduClientId()
{
    return setting("WRENLY_BAIDU_CLIENT_ID", "");
}

morvik::MorvikAccountConfig readerAccountConfig(const QString &versionName, int buildNumber)
{
    const QString web = setting("WRENLY_MAKER_WEB", "https://apps.morvik.example");
    morvik::MorvikAccountConfig config;
    config.appId = QStringLiteral("1023");
    config.appName = QStringLiteral("Wrenly");
    config.iconAsset = QStringLiteral("assets/icon/app_icon.svg");
    config.theme.primary = argb(0xFFBC513B);
    config.theme.secondary = argb(0xFFD9735E);
    config.theme.success = argb(0xFF10B981);
    config.theme.accent = argb(0xFFFA704A);
    config.theme.radius = 18;
    config.theme.tone = morvik::MorvikAccountTone::Utility;
    config.theme.accountIcon = QStringLiteral("person_outline_rounded");
    config.theme.lightBackground = argb(0xFFFFFFFF);
    config.theme.darkBackground = argb(0xFF16171B);
    config.theme.lightCard = argb(0xFFFFFFFF);
    config.theme.darkCard = argb(0xFF1C1D21);
    // Set apart from the web host, so overriding one leaves the other where it was.
    config.apiBaseUrl = QUrl(setting("WRENLY_MAKER_API", "https://api.morvik.example/"));
    config.agreementUrlTemplate = web + QStringLiteral("/{app}/agreement.html");
    config.privacyUrlTemplate = web + QStringLiteral("/{app}/private.html");
    config.docsUrlTemplate = web + QStringLiteral("/{app}/");
    config.changelogUrlTemplate = web + QStringLiteral("/{app}/changelog.html");
    config.appCode = QStringLiteral("reader");
    config.privacyVersion = 1;
    config.requestVersion = buildNumber;
    config.appVersion = versionName;
    config.slogan = QStringLiteral("一字一句读书，少整花里胡哨。");
    config.principles = {QStringLiteral("一字一句读书，少整花里胡哨"), QStringLiteral("关掉推荐流，安静读完这一本"),
                         QStringLiteral("数据存在你自己的手机里，云同步只进你自己的网盘")};
    config.badgeText = QStringLiteral("关掉推荐流 · 安静读本书");
    config.shareSlogan = QStringLiteral("一字一句安静读书的阅读器，少整花里胡哨");
    config.shareText = QString();
    config.shareAppUrl = QString();
    config.toolsUrl = web;
    config.toolsText = QStringLiteral("Morvik 的其他小工具");
    config.makerName = QStringLiteral("Morvik");
    config.makerBio = QStringLiteral("做一些安静、好用的小工具。");
    config.makerHomeUrl = web;
    config.makerEmail = QStringLiteral("support@morvik.example");
    config.makerOfficialAccountName = QStringLiteral("Morvik 小作坊");
    config.makerOfficialAccountImageUrl = web + QStringLiteral("/assets/official_account_qr.png");
    config.makerSocialHandle = QStringLiteral("morvik_apps");
    config.contactChatId = QStringLiteral("morvik_reader");
    config.branding = {QStringLiteral("Morvik"), QStringLiteral("独立开发者"), QStringLiteral("Morvik 出品"),
                       QStringLiteral("© Morvik")};
    // The five switches in record order: account, feedback, changelog, other apps, announcements.
    config.enableAccount = true;
    config.enableFeedback = true;
    config.enableChangelog = true;
    config.showOtherApps = false;
    config.enableCampaigns = true;
    return config;
}

} // namespace wren
