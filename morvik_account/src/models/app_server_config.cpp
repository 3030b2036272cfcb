/*
 * Turns the data object of a server reply into an AppServerConfig by passing its sections to the
 * fromJson() of their own types, with the given status copied in beside them.
 */
#include "app_server_config.h"

#include "network/json_readers.h"

namespace morvik {

AppRecommend AppRecommend::fromJson(const OrderedJson &json)
{
    // Both results are dropped: the calls are made for their check alone, so a wrongly typed value
    // fails the entry though neither text is kept.
    jsonStrictText(json, "id");
    jsonStrictText(json, "packageName");
    return {jsonStrictText(json, "name"), jsonStrictText(json, "icon"), jsonStrictText(json, "link"),
            jsonStrictText(json, "desc")};
}

AppServerConfig AppServerConfig::fromJson(const OrderedJson &data, qint64 statusCode, const QString &statusMsg)
{
    AppServerConfig config;
    config.statusCode = statusCode;
    config.statusMsg = statusMsg;
    // A member sent as null counts as absent, as everywhere the readers are lenient.
    if (jsonHas(data, "otherApps") && !data["otherApps"].is_null()) {
        const OrderedJson &otherApps = data["otherApps"];
        if (!otherApps.is_object()) {
            throw JsonFormatError("\"otherApps\" is not an object");
        }
        const OrderedJson &list = jsonMember(otherApps, "data");
        if (!list.is_null()) {
            if (!list.is_array()) {
                throw JsonFormatError("\"otherApps.data\" is not a list");
            }
            // One bad entry fails the whole configuration: a list whose second element is the
            // number 5 throws there, and the first app is not returned either.
            for (const OrderedJson &app : list) {
                if (!app.is_object()) {
                    throw JsonFormatError("an entry of \"otherApps.data\" is not an object");
                }
                config.otherApps.push_back(AppRecommend::fromJson(app));
            }
        }
    }
    const OrderedJson &version = jsonMember(data, "version");
    // Unlike the lists, a version of another type is no error: "version": "2" leaves the default
    // in place. The session below follows the same rule, but a session object with a wrongly typed
    // text member still throws.
    if (version.is_object()) {
        config.version = AppVersionConfig::fromJson(version);
    }
    if (jsonHas(data, "activities") && !data["activities"].is_null()) {
        const OrderedJson &activities = data["activities"];
        if (!activities.is_array()) {
            throw JsonFormatError("\"activities\" is not a list");
        }
        for (const OrderedJson &activity : jsonMapList(activities)) {
            config.activities.push_back(CampaignConfig::fromJson(activity));
        }
    }
    const OrderedJson &session = jsonMember(data, "session");
    if (session.is_object()) {
        config.session = AccountSession::fromJson(session);
    }
    return config;
}

} // namespace morvik
