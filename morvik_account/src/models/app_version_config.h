#pragma once

#include "utils/ordered_json.h"

#include <QString>

namespace morvik {

// The update offer of the remote configuration.
struct AppVersionConfig
{
    QString name;
    qint64 code = 0;
    QString changelog;
    QString apkUrl;
    bool enable = true;
    bool forceUpdate = false;
    qint64 minSupportedCode = 0;
    QString marketUrl;
    QString urlType = QStringLiteral("landing");

    static AppVersionConfig fromJson(const OrderedJson &json);

    // The landing page when there is one, else the file link.
    QString downloadUrl() const { return marketUrl.isEmpty() ? apkUrl : marketUrl; }
    bool isLandingUrl() const { return urlType != QLatin1String("direct"); }
    // Whether the running build `localCode` should be offered this update.
    bool shouldPrompt(qint64 localCode) const
    {
        return enable && localCode > 0 && localCode < code && !downloadUrl().isEmpty();
    }
};

} // namespace morvik
