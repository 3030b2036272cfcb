/*
 * Holds the state behind the shells: a width becomes a layout mode, the window's first swapped
 * frame starts the changelog task, and a tab choice becomes a refresh signal. The services must be
 * set before that frame is handled, because the check is not repeated when they arrive later. The
 * property setters signal only on a change.
 */
#include "app_shell_view_model.h"

#include "log/unified_log.h"
#include "screen_services.h"
#include "utils/detached_task.h"

namespace wren {

AppShellViewModel::LayoutMode AppShellViewModel::layoutModeFor(qreal width)
{
    // The limits are inclusive and tested from the widest down: 1024 gives Expanded, 1023 gives
    // Rail and 719 gives MobileFallback.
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
    // Both change before either is announced: a binding reading the two never
    // sees a new width with the old mode.
    m_width = width;
    const LayoutMode mode = layoutModeFor(width);
    const bool modeChanged = mode != m_layoutMode;
    m_layoutMode = mode;
    Q_EMIT availableWidthChanged();
    if (modeChanged) {
        Q_EMIT layoutModeChanged();
    }
}

void AppShellViewModel::setServices(ScreenServices *services)
{
    if (services != m_services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

void AppShellViewModel::setWindow(QQuickWindow *window)
{
    if (window == m_window) {
        return;
    }
    // The old window is let go first, so that its later frames are not picked up.
    disconnect(m_frameConnection);
    m_window = window;
    if (window && !m_firstFrameSeen) {
        // Queued through this object: the render thread may emit it.
        m_frameConnection = connect(window, &QQuickWindow::frameSwapped, this, [this] {
            disconnect(m_frameConnection);
            firstFrameShown();
        }, Qt::QueuedConnection);
    }
    Q_EMIT windowChanged();
}

void AppShellViewModel::firstFrameShown()
{
    // Several frames may be queued before the disconnect takes effect; only the first gets past
    // this flag.
    if (m_firstFrameSeen) {
        return;
    }
    m_firstFrameSeen = true;
    if (m_services && m_services->showChangelogOnUpgrade()) {
        // The first call returns the stored function and the second starts it. The task runs
        // detached, so nothing here waits for it.
        morvik::runDetached(m_services->showChangelogOnUpgrade()(), QStringLiteral("AppShell"));
    }
}

void NarrowShellViewModel::selectTab(int index)
{
    if (index == m_currentTab || index < 0 || index > 2) {
        return;
    }
    m_currentTab = index;
    Q_EMIT currentTabChanged();
    morvik::OrderedJson input;
    input["index"] = index;
    morvik::UnifiedLog::behavior(QStringLiteral("tab_switched"), {.input = input});
    // Tab 0 asks for no refresh. The request follows currentTabChanged, so listeners already see
    // the new tab.
    if (index == 1) {
        Q_EMIT notebookRefreshRequested();
    } else if (index == 2) {
        Q_EMIT mineRefreshRequested();
    }
}

} // namespace wren
