/*
 * Converts conversations and their messages to and from ordered JSON, and derives new versions of
 * a conversation while the old one stays untouched. Roles and statuses are written as fixed
 * lowercase words, times as milliseconds since the epoch. Reading is lenient about missing
 * members: defaults and the caller's `nowMs` fill them, so the same JSON can give different times
 * on two reads.
 */
#include "ai_thread.h"

#include "core/json_fields.h"
#include "utils/text_cut.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

QString aiRoleName(AiRole role)
{
    return role == AiRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

AiRole aiRoleFromString(const std::optional<QString> &text)
{
    // An empty optional compares unequal to any string, so a missing role becomes assistant
    // without a separate check.
    return text == QStringLiteral("user") ? AiRole::user : AiRole::assistant;
}

QString aiThreadStatusName(AiThreadStatus status)
{
    return status == AiThreadStatus::partial ? QStringLiteral("partial") : QStringLiteral("complete");
}

AiThreadStatus aiThreadStatusFromString(const std::optional<QString> &text)
{
    return text == QStringLiteral("partial") ? AiThreadStatus::partial : AiThreadStatus::complete;
}

OrderedJson AiMessage::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["role"] = toStd(aiRoleName(role));
    json["content"] = toStd(content);
    json["atMs"] = at.toMSecsSinceEpoch();
    // Left out rather than written empty, so a message without a mode reads back without one.
    if (mode) {
        json["mode"] = toStd(*mode);
    }
    return json;
}

AiMessage AiMessage::fromJson(const OrderedJson &json, qint64 nowMs)
{
    AiMessage message;
    message.role = aiRoleFromString(JsonFields::optionalText(json, "role"));
    message.content = JsonFields::optionalText(json, "content").value_or(QString());
    message.at = JsonFields::timeFromMs(JsonFields::optionalInt(json, "atMs").value_or(nowMs), "atMs");
    message.mode = JsonFields::optionalText(json, "mode");
    return message;
}

std::optional<QString> AiThread::explanation() const
{
    for (const AiMessage &message : messages) {
        if (message.role == AiRole::assistant && !morvik::trimUnicode(message.content).isEmpty()) {
            return message.content;
        }
    }
    return std::nullopt;
}

// Counts the user turns: the opening request about the passage is not stored as a message, so
// every user message is a follow-up. Assistant, user, assistant gives 1.
int AiThread::followUpCount() const
{
    return int(std::count_if(messages.begin(), messages.end(), [](const AiMessage &m) { return m.role == AiRole::user; }));
}

// An argument left out keeps the old value, so this cannot clear `updatedAt`. Id, creation time
// and model always carry over.
AiThread AiThread::copyWith(QList<AiMessage> newMessages, std::optional<AiThreadStatus> newStatus,
                            std::optional<QDateTime> newUpdatedAt) const
{
    AiThread copy = *this;
    copy.messages = std::move(newMessages);
    if (newStatus) {
        copy.status = *newStatus;
    }
    if (newUpdatedAt) {
        copy.updatedAt = newUpdatedAt;
    }
    return copy;
}

OrderedJson AiThread::messagesToJson() const
{
    OrderedJson list = OrderedJson::array();
    for (const AiMessage &message : messages) {
        list.push_back(message.toJson());
    }
    return list;
}

OrderedJson AiThread::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(id);
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    json["updatedAt"] = msOrNull(updatedAt);
    if (model) {
        json["model"] = toStd(*model);
    }
    json["status"] = toStd(aiThreadStatusName(status));
    json["messages"] = messagesToJson();
    return json;
}

AiThread AiThread::fromJson(const OrderedJson &json, qint64 nowMs)
{
    AiThread thread;
    // Kept as an optional because it also feeds the fallback id: a thread without an id but with
    // createdAt 1700000000000 becomes "ait-1700000000000" on every read. Without either, both come
    // from `nowMs`.
    const std::optional<qint64> createdMs = JsonFields::optionalInt(json, "createdAt");
    thread.createdAt = JsonFields::timeFromMs(createdMs.value_or(nowMs), "createdAt");
    thread.id = JsonFields::optionalText(json, "id").value_or(QStringLiteral("ait-") + QString::number(createdMs.value_or(nowMs)));
    if (const std::optional<qint64> updatedMs = JsonFields::optionalInt(json, "updatedAt")) {
        thread.updatedAt = JsonFields::timeFromMs(*updatedMs, "updatedAt");
    }
    thread.model = JsonFields::optionalText(json, "model");
    thread.status = aiThreadStatusFromString(JsonFields::optionalText(json, "status"));
    if (const OrderedJson *list = JsonFields::optionalArray(json, "messages")) {
        for (const OrderedJson &element : *list) {
            // Elements that are not objects are skipped; the others keep their order.
            if (element.is_object()) {
                thread.messages.append(AiMessage::fromJson(element, nowMs));
            }
        }
    }
    return thread;
}

} // namespace wren
