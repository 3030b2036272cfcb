#pragma once

#include "utils/ordered_json.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace morvik {

// An uploaded feedback file.
struct FeedbackAttachment
{
    QString url;
    QString name;
    QString mime;
    qint64 size = 0;
    QString kind = QStringLiteral("image");

    OrderedJson toJson() const;
    static FeedbackAttachment fromJson(const OrderedJson &json);
};

enum class FeedbackStatus { Pending, Processing, Done };

// One earlier feedback with the maker's reply.
struct FeedbackItem
{
    QString title;
    QString content;
    qint64 status = 0;
    QString reply;
    QString deviceType;
    std::vector<FeedbackAttachment> attachments;
    qint64 createdAt = 0;

    static FeedbackItem fromJson(const OrderedJson &json);

    FeedbackStatus feedbackStatus() const;
    QString statusLabel() const;
    QString deviceBadge() const;
};

// A feedback failure with the message the screen shows as it is.
class FeedbackException : public std::runtime_error
{
public:
    explicit FeedbackException(const QString &message)
        : std::runtime_error(("FeedbackException: " + message).toStdString())
        , m_message(message)
    {
    }

    QString msg() const { return m_message; }

private:
    QString m_message;
};

} // namespace morvik
