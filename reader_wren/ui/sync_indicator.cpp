/*
 * Keeps the sync state and two replaceable callbacks, and signals only when a state value differs.
 */
#include "sync_indicator.h"

namespace wren {

void SyncIndicator::setActive(bool active)
{
    if (active != m_active) {
        m_active = active;
        Q_EMIT changed();
    }
}

void SyncIndicator::setVisual(Kind kind, int count)
{
    // Kind and count change together under one signal, so going from Success with 3 to Success
    // with 5 is still announced.
    if (kind != m_kind || count != m_count) {
        m_kind = kind;
        m_count = count;
        Q_EMIT changed();
    }
}

void SyncIndicator::setSyncNow(std::function<void()> syncNow)
{
    m_syncNow = std::move(syncNow);
}

void SyncIndicator::syncNow()
{
    if (m_syncNow) {
        m_syncNow();
    }
}

void SyncIndicator::setShowHistory(std::function<void()> showHistory)
{
    m_showHistory = std::move(showHistory);
}

void SyncIndicator::showHistory()
{
    if (m_showHistory) {
        m_showHistory();
    }
}

} // namespace wren
