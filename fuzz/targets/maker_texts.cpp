// The maker server's configuration answer: the update offer with its
// changelog and the announcements, as the start-up gate and the sheets read
// them. Whatever the server sends is refused as a whole or read into texts the
// sheets show as they are; only web links leave the app, and update pages
// only over https.
#include "fuzz_support.h"

#include "models/app_server_config.h"
#include "network/json_readers.h"
#include "services/app_update_service.h"
#include "ui/screens/campaign_sheets.h"
#include "ui/screens/update_prompt.h"

#include "platform/url_launcher.h"

#include <QCoro/QCoroTask>

namespace {

class RecordingLauncher final : public morvik::UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<morvik::OrderedJson> json = morvik::parseJson(wrenly::fuzz::bytes(data, size));
    if (!json) {
        return 0;
    }
    morvik::AppServerConfig config;
    try {
        config = morvik::AppServerConfig::fromJson(*json, 600, QString());
    } catch (const morvik::JsonFormatError &) {
        return 0;
    }
    if (config.version) {
        FUZZ_CHECK(morvik::updateVersionText(*config.version).startsWith(QLatin1Char('v')));
        for (const QString &line : morvik::normalizeChangelogLines(config.version->changelog)) {
            FUZZ_CHECK(!line.isEmpty() && !line.contains(QLatin1Char('\n')));
        }
        RecordingLauncher launcher;
        morvik::AppUpdateService service(launcher);
        const std::optional<QString> failure = QCoro::waitFor(morvik::tryStartUpdateFlow(service, *config.version));
        FUZZ_CHECK(!failure || failure->startsWith(QStringLiteral("无法打开更新页面：")));
        for (const QUrl &url : launcher.opened) {
            FUZZ_CHECK(isWebLink(url) && url.scheme() == QLatin1String("https"));
        }
    }
    for (const morvik::CampaignConfig &campaign : config.activities) {
        const QVariantMap shown = morvik::campaignProperties(campaign);
        FUZZ_CHECK(shown.value(QStringLiteral("title")).toString() == campaign.title);
        const QString image = shown.value(QStringLiteral("image")).toString();
        FUZZ_CHECK(image.isEmpty() || isWebLink(QUrl(image)));
        for (const QString &link : {campaign.actionUrl, campaign.detailUrl}) {
            if (const std::optional<QUrl> url = morvik::CampaignConfig::webLink(link)) {
                FUZZ_CHECK(isWebLink(*url));
            }
        }
    }
    return 0;
}
