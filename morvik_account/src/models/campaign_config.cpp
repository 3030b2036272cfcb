/*
 * Turns one announcement object into a CampaignConfig and gives the header's accessors their time
 * and link parsing. Times and links are stored as the server's raw text; they are parsed on each
 * call of startAt(), endAt(), actionLink() or detailLink(), so a bad one yields nullopt there and
 * does not fail fromJson().
 */
#include "campaign_config.h"

#include "utils/server_time.h"

#include "network/json_readers.h"

namespace morvik {

namespace {

QString textOf(const OrderedJson &json, const char *key)
{
    return jsonString(jsonMember(json, key));
}

} // namespace

CampaignConfig CampaignConfig::fromJson(const OrderedJson &json)
{
    CampaignConfig campaign;
    campaign.id = textOf(json, "id");
    campaign.type = textOf(json, "type");
    campaign.title = textOf(json, "title");
    campaign.subtitle = textOf(json, "subtitle");
    campaign.image = textOf(json, "image");
    campaign.actionText = textOf(json, "actionText");
    campaign.actionUrl = textOf(json, "actionUrl");
    campaign.detailText = textOf(json, "detailText");
    campaign.detailUrl = textOf(json, "detailUrl");
    campaign.startTime = textOf(json, "startTime");
    campaign.endTime = textOf(json, "endTime");
    campaign.pillText = textOf(json, "pillText");
    for (const OrderedJson &item : jsonMapList(jsonMember(json, "highlights"))) {
        campaign.highlights.push_back({textOf(item, "title"), textOf(item, "desc")});
    }
    // Null keeps the header's default of true. Other non-boolean values, such as 1 or "true",
    // throw and so abort the whole announcement.
    const OrderedJson &dismissible = jsonMember(json, "dismissible");
    if (dismissible.is_boolean()) {
        campaign.dismissible = dismissible.get<bool>();
    } else if (!dismissible.is_null()) {
        throw JsonFormatError("\"dismissible\" is not a boolean");
    }
    // The limit is at least one view: 0 and -3 both become 1, while 5 stays 5.
    campaign.maxViews = std::max<qint64>(1, jsonDecimalInt(jsonMember(json, "maxViews"), 0));
    return campaign;
}

std::optional<QDateTime> CampaignConfig::parseTime(const QString &text)
{
    return parseServerTime(text);
}

std::optional<QUrl> CampaignConfig::webLink(const QString &text)
{
    // Surrounding blanks are cut before the strict parse, which does not correct malformed text.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

} // namespace morvik
