/*
 * Derives the links and share texts from the configured values, filling the app code into URL
 * templates and falling back to other values where a share setting is blank.
 */
#include "account_config.h"

#include "utils/text_cut.h"

namespace morvik {

namespace {

// Replaces each "{app}"; a template without it comes back unchanged.
QString filled(QString text, const QString &appCode)
{
    return text.replace(QStringLiteral("{app}"), appCode);
}

} // namespace

QString MorvikAccountConfig::agreementUrl() const
{
    return filled(agreementUrlTemplate, appCode);
}

QString MorvikAccountConfig::privacyUrl() const
{
    return filled(privacyUrlTemplate, appCode);
}

QString MorvikAccountConfig::docsUrl() const
{
    return filled(docsUrlTemplate, appCode);
}

QString MorvikAccountConfig::changelogUrl() const
{
    return filled(changelogUrlTemplate, appCode);
}

QString MorvikAccountConfig::resolvedShareAppUrl() const
{
    const QString url = trimUnicode(shareAppUrl);
    // A value of nothing but whitespace counts as unset.
    return url.isEmpty() ? docsUrl() : url;
}

QString MorvikAccountConfig::resolvedShareSlogan() const
{
    // The first candidate that is not blank wins: shareSlogan, then slogan, then the fixed
    // sentence below.
    for (const QString &candidate : {shareSlogan, slogan}) {
        const QString trimmed = trimUnicode(candidate);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return QStringLiteral("一款用心打磨的小工具");
}

QString MorvikAccountConfig::resolvedShareText() const
{
    const QString custom = trimUnicode(shareText);
    // A custom text replaces the whole message, so the links built below are not added to it.
    if (!custom.isEmpty()) {
        return custom;
    }
    return QStringLiteral("我在用 ") + appName + QStringLiteral("：") + resolvedShareSlogan()
           + QStringLiteral("\n\n📱 ") + appName + QStringLiteral("（") + branding.producedBy
           + QStringLiteral("）：") + resolvedShareAppUrl() + QStringLiteral("\n🧰 ") + toolsText
           + QStringLiteral("：") + toolsUrl;
}

} // namespace morvik
