#pragma once

#include "utils/ordered_json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

enum class AiRole { assistant, user };
enum class AiThreadStatus { complete, partial };

QString aiRoleName(AiRole role);
// Exactly "user" gives user; anything else assistant.
AiRole aiRoleFromString(const std::optional<QString> &text);
QString aiThreadStatusName(AiThreadStatus status);
// Exactly "partial" gives partial; anything else complete.
AiThreadStatus aiThreadStatusFromString(const std::optional<QString> &text);

// One turn of an AI conversation.
struct AiMessage
{
    AiRole role = AiRole::assistant;
    QString content;
    QDateTime at;
    std::optional<QString> mode;

    morvik::OrderedJson toJson() const;
    // Throws FormatError for a member of the wrong kind; `nowMs` fills a missing time.
    static AiMessage fromJson(const morvik::OrderedJson &json, qint64 nowMs);

    bool operator==(const AiMessage &) const = default;
};

// One stored AI conversation about a highlight.
struct AiThread
{
    QString id;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> model;
    AiThreadStatus status = AiThreadStatus::complete;
    QList<AiMessage> messages;

    // The first assistant message whose content is not blank, unchanged.
    std::optional<QString> explanation() const;
    int followUpCount() const;

    AiThread copyWith(QList<AiMessage> newMessages, std::optional<AiThreadStatus> newStatus = std::nullopt,
                      std::optional<QDateTime> newUpdatedAt = std::nullopt) const;

    morvik::OrderedJson toJson() const;
    static AiThread fromJson(const morvik::OrderedJson &json, qint64 nowMs);
    // The stored message column: the JSON array of the messages alone.
    morvik::OrderedJson messagesToJson() const;

    bool operator==(const AiThread &) const = default;
};

} // namespace wren
