#pragma once

#include "utils/ordered_json.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace morvik {

struct HighlightItem
{
    QString title;
    QString desc;
};

// One announcement of the remote configuration: a promotion ("promo", shown as a
// sheet) or a notice ("notice", shown as a bar).
struct CampaignConfig
{
    QString id;
    QString type;
    QString title;
    QString subtitle;
    QString image;
    QString actionText;
    QString actionUrl;
    QString detailText;
    QString detailUrl;
    QString startTime;
    QString endTime;
    QString pillText;
    std::vector<HighlightItem> highlights;
    bool dismissible = true;
    qint64 maxViews = 1;

    // Throws JsonFormatError when "dismissible" is neither a boolean nor null.
    static CampaignConfig fromJson(const OrderedJson &json);

    std::optional<QDateTime> startAt() const { return parseTime(startTime); }
    std::optional<QDateTime> endAt() const { return parseTime(endTime); }
    bool hasHighlights() const { return !highlights.empty(); }

    // The server's links, only when they are http or https: anything else could
    // start a local program.
    std::optional<QUrl> actionLink() const { return webLink(actionUrl); }
    std::optional<QUrl> detailLink() const { return webLink(detailUrl); }

    // An ISO-8601 date-time in local time; nullopt for empty or unparsable text.
    static std::optional<QDateTime> parseTime(const QString &text);
    static std::optional<QUrl> webLink(const QString &text);
};

} // namespace morvik
