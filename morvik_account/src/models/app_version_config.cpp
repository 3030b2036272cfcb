/*
 * Fills an update offer from one JSON object. The fallbacks passed here repeat the member
 * initialisers in the header, so change both together.
 */
#include "app_version_config.h"

#include "network/json_readers.h"

namespace morvik {

AppVersionConfig AppVersionConfig::fromJson(const OrderedJson &json)
{
    AppVersionConfig version;
    version.name = jsonString(jsonMember(json, "name"));
    // With the fallback 0, shouldPrompt() is false for every build, because no positive localCode
    // is below 0.
    version.code = jsonDecimalInt(jsonMember(json, "code"), 0);
    version.changelog = jsonString(jsonMember(json, "changelog"));
    version.apkUrl = jsonString(jsonMember(json, "apkUrl"));
    version.enable = jsonFlag(jsonMember(json, "enable"), true);
    version.forceUpdate = jsonFlag(jsonMember(json, "forceUpdate"), false);
    version.minSupportedCode = jsonDecimalInt(jsonMember(json, "minSupportedCode"), 0);
    version.marketUrl = jsonString(jsonMember(json, "marketUrl"));
    version.urlType = jsonString(jsonMember(json, "urlType"), QStringLiteral("landing"));
    return version;
}

} // namespace morvik
