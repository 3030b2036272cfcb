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

void SyncIndicator::setSources(Sources sources)
{
    m_sources = std::move(sources);
    m_status = m_sources.status;
    Q_EMIT changed();
}

morvik::SyncUiState SyncIndicator::status() const
{
    return m_status ? m_status->value() : morvik::SyncUiState::idle();
}

std::vector<morvik::OrderedJson> SyncIndicator::recentPasses() const
{
    return m_sources.recentPasses ? m_sources.recentPasses() : std::vector<morvik::OrderedJson>{};
}

QStringList SyncIndicator::lastSyncTexts() const
{
    return m_sources.lastSyncTexts ? m_sources.lastSyncTexts() : QStringList{};
}

} // namespace wren
