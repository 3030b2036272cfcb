#pragma once

#include <QString>

namespace wren {

enum class UserActivityType { bookAdded, sparkNote, sparkHighlight, bookCompleted, quoteShared };

// The key stored in the `type` column.
QString userActivityTypeKey(UserActivityType type);
// The value whose key equals `key` exactly; anything else gives sparkHighlight.
UserActivityType userActivityTypeFromKey(const QString &key);

} // namespace wren
