/*
 * Turns sidebar clicks and keyboard shortcuts into section changes, signals to the shell and modal
 * pages. Shortcuts go through the same methods as clicks, by way of runShortcut(). The section and
 * the user's fold choice live in m_workspace, while the layout mode and the statistics counter are
 * kept here. Work that needs the services returns quietly while they are null, and modals run
 * detached, so the methods return before the frame closes.
 */
#include "desktop_workspace_view_model.h"

#include "desktop_modal.h"
#include "desktop_settings_hub.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

namespace wren {

namespace {
const QString kDesktopWorkspaceTag = QStringLiteral("DesktopWorkspace");
// These names tie the table in shortcuts() to the branches of runShortcut(); a new action needs an
// entry in both.
const QString kImport = QStringLiteral("import");
const QString kSync = QStringLiteral("sync");
const QString kSettings = QStringLiteral("settings");
const QString kToggleSidebar = QStringLiteral("toggleSidebar");
const QString kLibrary = QStringLiteral("library");
const QString kNotebook = QStringLiteral("notebook");
const QString kStats = QStringLiteral("stats");
} // namespace

DesktopWorkspaceViewModel::DesktopWorkspaceViewModel(QObject *parent)
    : QObject(parent)
{
    // m_workspace has one signal for both of its values, so foldingChanged also fires when just
    // the section changes.
    connect(&m_workspace, &DesktopWorkspaceState::changed, this, &DesktopWorkspaceViewModel::foldingChanged);
}

void DesktopWorkspaceViewModel::setServices(ScreenServices *services)
{
    if (services != m_services) {
        m_services = services;
        Q_EMIT servicesChanged();
    }
}

void DesktopWorkspaceViewModel::setLayoutMode(AppShellViewModel::LayoutMode mode)
{
    if (mode != m_layoutMode) {
        m_layoutMode = mode;
        Q_EMIT foldingChanged();
    }
}

bool DesktopWorkspaceViewModel::sidebarFolded() const
{
    // The rail layout overrides the user's choice without touching it, so the choice is back once
    // the layout leaves the rail.
    return m_layoutMode == AppShellViewModel::LayoutMode::Rail || m_workspace.sidebarCollapsed();
}

void DesktopWorkspaceViewModel::selectSection(DesktopWorkspaceState::NavSection section)
{
    // The section is switched before the signal below goes out, so a listener finds it active.
    // m_workspace stays silent when the section is already active, but the signal here is sent
    // regardless.
    m_workspace.selectSection(section);
    switch (section) {
    case DesktopNavSection::Library:
        Q_EMIT libraryReloadRequested();
        break;
    case DesktopNavSection::Notebook:
        Q_EMIT notebookRefreshRequested();
        break;
    case DesktopNavSection::Stats:
        // Raised before the notification, so the binding reads the new key: the first selection
        // turns "stats_0" into "stats_1".
        ++m_statsGeneration;
        Q_EMIT statsKeyChanged();
        break;
    }
}

// Goes to m_workspace directly, not through selectSection(), which would also request a reload of
// the library.
void DesktopWorkspaceViewModel::triggerImport()
{
    // Straight to the sheet: waiting for a frame that nothing requests would
    // leave the sheet unopened while the shelf was already shown.
    m_workspace.selectSection(DesktopNavSection::Library);
    Q_EMIT importSheetRequested();
}

void DesktopWorkspaceViewModel::triggerSync()
{
    if (!m_services) {
        return;
    }
    // An inactive sync has nothing to start, so the user lands on the tab where a cloud drive is
    // set up.
    if (!m_services->sync().isActive()) {
        openSettings(int(DesktopSettingsTab::AccountAndCloud));
        return;
    }
    m_services->sync().syncNow();
    morvik::SnackBar snackBar;
    snackBar.text = QStringLiteral("已触发云同步");
    snackBar.duration = std::chrono::seconds(1);
    m_services->ui().showSnackBar(std::move(snackBar));
}

void DesktopWorkspaceViewModel::openFeedback()
{
    if (!m_services) {
        return;
    }
    DesktopModalOptions options;
    options.page = QUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/FeedbackPage.qml"));
    // The frame carries the title and the way back.
    options.pageProperties = {{QStringLiteral("objectName"), QStringLiteral("feedbackPage")},
                              {QStringLiteral("showBack"), false},
                              {QStringLiteral("pageTitle"), QString()}};
    options.title = QStringLiteral("意见反馈");
    options.width = 620;
    options.height = 760;
    // The options are captured by value because this method returns while the modal is still open;
    // the host is held by reference and must outlive the modal.
    morvik::spawnDetached(kDesktopWorkspaceTag, [&host = m_services->ui(), options]() -> QCoro::Task<> {
        co_await showDesktopModal(host, options);
    });
}

void DesktopWorkspaceViewModel::openSettings(int tab)
{
    if (!m_services) {
        return;
    }
    // `tab` is cast without a range check, so callers must pass the number of a
    // DesktopSettingsTab, 0 to 4; 1 opens the account and cloud tab.
    morvik::runDetached(showDesktopSettingsHub(m_services->ui(), static_cast<DesktopSettingsTab>(tab)), kDesktopWorkspaceTag);
}

void DesktopWorkspaceViewModel::toggleSidebar()
{
    m_workspace.toggleSidebar();
}

const QList<DesktopShortcut> &DesktopWorkspaceViewModel::shortcuts()
{
    // Built on the first call and kept, so the returned reference stays valid. Entries that leave
    // out the third field are off while text is edited.
    static const QList<DesktopShortcut> list{
        {kImport, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {kSync, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {kSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma), true},
        {kToggleSidebar, QKeySequence(Qt::CTRL | Qt::Key_Backslash)},
        {kLibrary, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {kNotebook, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {kStats, QKeySequence(Qt::CTRL | Qt::Key_3)},
    };
    return list;
}

QString DesktopWorkspaceViewModel::keysOf(const QString &action) const
{
    for (const DesktopShortcut &shortcut : shortcuts()) {
        if (shortcut.action == action) {
            // Portable text does not depend on the platform or language: the import entry reads
            // "Ctrl+O". An unknown action gives an empty string.
            return shortcut.keys.toString(QKeySequence::PortableText);
        }
    }
    return {};
}

bool DesktopWorkspaceViewModel::shortcutAllowed(const QString &action, bool editingText) const
{
    // While text is edited "settings" is allowed and "import" is not; an unknown action is refused
    // in either case.
    for (const DesktopShortcut &shortcut : shortcuts()) {
        if (shortcut.action == action) {
            return !editingText || shortcut.whileEditingText;
        }
    }
    return false;
}

// Does not ask shortcutAllowed() itself, so the caller must do that first. An unknown action does
// nothing.
void DesktopWorkspaceViewModel::runShortcut(const QString &action)
{
    if (action == kImport) {
        triggerImport();
    } else if (action == kSync) {
        triggerSync();
    } else if (action == kSettings) {
        openSettings(int(DesktopSettingsTab::Preferences));
    } else if (action == kToggleSidebar) {
        toggleSidebar();
    } else if (action == kLibrary) {
        selectSection(DesktopNavSection::Library);
    } else if (action == kNotebook) {
        selectSection(DesktopNavSection::Notebook);
    } else if (action == kStats) {
        selectSection(DesktopNavSection::Stats);
    }
}

} // namespace wren
