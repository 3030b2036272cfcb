/*
 * Translates between activity types and their stored keys, with sparkHighlight as the fallback in
 * both directions.
 */
#include "user_activity_type.h"

namespace wren {

QString userActivityTypeKey(UserActivityType type)
{
    switch (type) {
    case UserActivityType::bookAdded:
        return QStringLiteral("book_added");
    case UserActivityType::sparkNote:
        return QStringLiteral("spark_note");
    case UserActivityType::bookCompleted:
        return QStringLiteral("book_completed");
    case UserActivityType::quoteShared:
        return QStringLiteral("quote_shared");
    case UserActivityType::sparkHighlight:
        // Shares the return below, which also gives non-void callers a result for a value outside
        // the enum.
        break;
    }
    return QStringLiteral("spark_highlight");
}

UserActivityType userActivityTypeFromKey(const QString &key)
{
    // The keys are compared through the function above, so they are spelled only once. A new type
    // must be added to this list, or its key reads back as sparkHighlight.
    for (UserActivityType type : {UserActivityType::bookAdded, UserActivityType::sparkNote, UserActivityType::bookCompleted,
                                  UserActivityType::quoteShared}) {
        if (key == userActivityTypeKey(type)) {
            return type;
        }
    }
    return UserActivityType::sparkHighlight;
}

} // namespace wren
