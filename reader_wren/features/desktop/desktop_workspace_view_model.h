#pragma once

#include "desktop_workspace_state.h"
#include "ui/app_shell_view_model.h"
#include "ui/screen_services.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wren {

// One keyboard shortcut of the desktop workspace.
struct DesktopShortcut
{
    QString action;
    QKeySequence keys;
    // Acts while a text field has the focus too (only the settings centre does).
    bool whileEditingText = false;
};

// The desktop workspace shell's logic: the section shown right of the
// sidebar, folding, the keyboard shortcuts and what the sidebar asks for.
// The shell binds its sections to the signals: a section is reloaded even
// when it was already shown (choosing it again is how the user refreshes).
class DesktopWorkspaceViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::AppShellViewModel::LayoutMode layoutMode READ layoutMode WRITE setLayoutMode NOTIFY foldingChanged)
    Q_PROPERTY(wren::DesktopWorkspaceState *workspace READ workspace CONSTANT)
    Q_PROPERTY(bool sidebarFolded READ sidebarFolded NOTIFY foldingChanged)
    Q_PROPERTY(QString statsKey READ statsKey NOTIFY statsKeyChanged)

public:
    explicit DesktopWorkspaceViewModel(QObject *parent = nullptr);

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    AppShellViewModel::LayoutMode layoutMode() const { return m_layoutMode; }
    void setLayoutMode(AppShellViewModel::LayoutMode mode);
    DesktopWorkspaceState *workspace() { return &m_workspace; }

    // Always folded in the rail layout; the user's choice otherwise.
    bool sidebarFolded() const;
    // The statistics section's key, "stats_" and a number raised on every
    // selection of that section: a new key makes a fresh screen, which loads anew.
    QString statsKey() const { return QStringLiteral("stats_") + QString::number(m_statsGeneration); }

    Q_INVOKABLE void selectSection(wren::DesktopWorkspaceState::NavSection section);
    // Shows the bookshelf (without reloading it) and opens its import sheet.
    Q_INVOKABLE void triggerImport();
    // Without a cloud drive, opens the account and cloud set-up; otherwise
    // starts a sync and says so for a second.
    Q_INVOKABLE void triggerSync();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openSettings(int tab);
    Q_INVOKABLE void toggleSidebar();

    static const QList<DesktopShortcut> &shortcuts();
    Q_INVOKABLE QString keysOf(const QString &action) const;
    // Shortcuts other than the settings centre's are ignored while a text field has the focus.
    Q_INVOKABLE bool shortcutAllowed(const QString &action, bool editingText) const;
    Q_INVOKABLE void runShortcut(const QString &action);

Q_SIGNALS:
    void servicesChanged();
    void foldingChanged();
    void statsKeyChanged();
    void libraryReloadRequested();
    void notebookRefreshRequested();
    void importSheetRequested();

private:
    QPointer<ScreenServices> m_services;
    DesktopWorkspaceState m_workspace;
    AppShellViewModel::LayoutMode m_layoutMode = AppShellViewModel::LayoutMode::Expanded;
    int m_statsGeneration = 0;
};

} // namespace wren
