/*
 * Stores the new section or fold flag before emitting the one shared signal, so observers read the
 * new state.
 */
#include "desktop_workspace_state.h"

namespace wren {

void DesktopWorkspaceState::selectSection(NavSection section)
{
    if (section == m_section) {
        return;
    }
    m_section = section;
    Q_EMIT changed();
}

void DesktopWorkspaceState::toggleSidebar()
{
    m_sidebarCollapsed = !m_sidebarCollapsed;
    Q_EMIT changed();
}

} // namespace wren
