#pragma once

#include "log/unified_log.h"

#include <QString>

namespace wren {

// Calls a change slot that another subsystem filled (cloud sync). It runs after
// the save it reports: what it throws is logged under `tag` and never reaches
// the caller, whose change is already stored.
template<typename Slot, typename... Args>
void callChangeSlot(const QString &tag, const Slot &slot, const Args &...args)
{
    if (!slot) {
        return;
    }
    try {
        slot(args...);
    } catch (...) {
        const morvik::LogError error = morvik::LogError::fromCurrentException();
        morvik::UnifiedLog::error(tag, QStringLiteral("change slot failed: ") + error.message, error);
    }
}

} // namespace wren
