/*
 * Works out an automatic pass's wait as the larger of the remaining minimum gap and the current
 * back-off.
 */
#include "auto_sync_gate.h"

#include <algorithm>

namespace morvik {

std::chrono::milliseconds AutoSyncGate::delayUntil(qint64 nowMs) const
{
    std::chrono::milliseconds gap{0};
    if (m_lastAutoStart) {
        const qint64 passed = nowMs - *m_lastAutoStart;
        // 10,000 ms after the last start leaves 20,000.
        gap = std::chrono::milliseconds(std::clamp<qint64>(kMinGap.count() - passed, 0, kMinGap.count()));
    }
    return std::max(gap, m_backoff);
}

void AutoSyncGate::noteSuccess()
{
    m_backoff = std::chrono::milliseconds(0);
}

void AutoSyncGate::noteFailure()
{
    // Repeated failures give 2, 4, 8 and so on to 256 seconds, then stay at 300.
    m_backoff = m_backoff.count() == 0 ? kInitialBackoff : std::min(m_backoff * 2, kMaxBackoff);
}

} // namespace morvik
