#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren {

// The small state the desktop sidebar shows: the active section and whether
// the user folded the sidebar (honoured only in the expanded layout).
// Observers are told after every change.
class DesktopWorkspaceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace's view model")

    Q_PROPERTY(NavSection section READ section NOTIFY changed)
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed NOTIFY changed)

public:
    // The sections right of the sidebar, in the order of the section stack.
    enum class NavSection { Library, Notebook, Stats };
    Q_ENUM(NavSection)

    using QObject::QObject;

    NavSection section() const { return m_section; }
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }

    // Stores a different section and tells; the active one changes nothing.
    void selectSection(NavSection section);
    // Always flips and tells.
    void toggleSidebar();

Q_SIGNALS:
    void changed();

private:
    NavSection m_section = NavSection::Library;
    bool m_sidebarCollapsed = false;
};

using DesktopNavSection = DesktopWorkspaceState::NavSection;

} // namespace wren
