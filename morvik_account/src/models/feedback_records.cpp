/*
 * Converts feedback attachments to and from JSON, reads earlier feedback entries, and derives what
 * a list shows for them. FeedbackItem::fromJson() keeps the raw status number and device text; the
 * status and badge methods interpret these on each call, so nothing derived is stored.
 */
#include "feedback_records.h"

#include "network/json_readers.h"

namespace morvik {

OrderedJson FeedbackAttachment::toJson() const
{
    // Each inner pair begins with a string, which makes the JSON library build an object here
    // instead of an array of arrays.
    return OrderedJson{{"url", toStd(url)}, {"name", toStd(name)}, {"mime", toStd(mime)}, {"size", size},
                       {"kind", toStd(kind)}};
}

FeedbackAttachment FeedbackAttachment::fromJson(const OrderedJson &json)
{
    FeedbackAttachment attachment;
    attachment.url = jsonString(jsonMember(json, "url"));
    attachment.name = jsonString(jsonMember(json, "name"));
    attachment.mime = jsonString(jsonMember(json, "mime"));
    attachment.size = jsonInt(jsonMember(json, "size"));
    const QString kind = jsonString(jsonMember(json, "kind"));
    // An empty kind would overwrite the header's default, so "image" is put back.
    attachment.kind = kind.isEmpty() ? QStringLiteral("image") : kind;
    return attachment;
}

FeedbackItem FeedbackItem::fromJson(const OrderedJson &json)
{
    FeedbackItem item;
    item.title = jsonString(jsonMember(json, "title"));
    item.content = jsonString(jsonMember(json, "content"));
    item.status = jsonInt(jsonMember(json, "status"));
    item.reply = jsonString(jsonMember(json, "reply"));
    item.deviceType = jsonString(jsonMember(json, "deviceType"));
    for (const OrderedJson &entry : jsonMapList(jsonMember(json, "attachments"))) {
        FeedbackAttachment attachment = FeedbackAttachment::fromJson(entry);
        // An entry without a URL is dropped, so the list can be shorter than the one received. The
        // test must come before the move, which gives the attachment's strings away.
        if (!attachment.url.isEmpty()) {
            item.attachments.push_back(std::move(attachment));
        }
    }
    item.createdAt = jsonInt(jsonMember(json, "createdAt"));
    return item;
}

FeedbackStatus FeedbackItem::feedbackStatus() const
{
    if (status == 0) {
        return FeedbackStatus::Pending;
    }
    // Every number other than 0 and 1 counts as done, so 2, 7 and -1 all give Done.
    return status == 1 ? FeedbackStatus::Processing : FeedbackStatus::Done;
}

QString FeedbackItem::statusLabel() const
{
    switch (feedbackStatus()) {
    case FeedbackStatus::Pending:
        return QStringLiteral("待处理");
    case FeedbackStatus::Processing:
        return QStringLiteral("处理中");
    case FeedbackStatus::Done:
        // Done leaves the switch for the final return, which gives the function a result on every
        // path.
        break;
    }
    return QStringLiteral("已处理");
}

QString FeedbackItem::deviceBadge() const
{
    // Case and surrounding blanks don't matter: " iOS " matches "ios". Blank text gets no badge,
    // and any other unmatched name, such as "windows", gets the computer.
    const QString device = deviceType.trimmed().toLower();
    if (device.isEmpty()) {
        return {};
    }
    if (device == QLatin1String("android")) {
        return QStringLiteral("📱");
    }
    if (device == QLatin1String("ios")) {
        return QStringLiteral("🍎");
    }
    return QStringLiteral("💻");
}

} // namespace morvik
