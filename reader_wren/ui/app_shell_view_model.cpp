#include "app_shell_view_model.h"

#include "log/unified_log.h"

namespace wren {

AppShellViewModel::LayoutMode AppShellViewModel::layoutModeFor(qreal width)
{
    if (width >= kExpandedMinWidth) {
        return LayoutMode::Expanded;
    }
    if (width >= kRailMinWidth) {
        return LayoutMode::Rail;
    }
    return LayoutMode::MobileFallback;
}

void AppShellViewModel::setAvailableWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width)) {
        return;
    }
    m_width = width;
    Q_EMIT availableWidthChanged();
    const LayoutMode mode = layoutModeFor(width);
    if (mode != m_layoutMode) {
        m_layoutMode = mode;
        Q_EMIT layoutModeChanged();
    }
}

void AppShellViewModel::selectTab(int index)
{
    if (index == m_currentTab || index < 0 || index > 2) {
        return;
    }
    m_currentTab = index;
    Q_EMIT currentTabChanged();
    morvik::OrderedJson input;
    input["index"] = index;
    morvik::UnifiedLog::behavior(QStringLiteral("tab_switched"), {.input = input});
    if (index == 1) {
        Q_EMIT notebookRefreshRequested();
    } else if (index == 2) {
        Q_EMIT mineRefreshRequested();
    }
}

} // namespace wren
