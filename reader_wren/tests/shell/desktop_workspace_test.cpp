/*
 * Tests the desktop workspace and sidebar view models without QML or a window. Each model gets a
 * ScreenServices that points at a fake UI host, a settings controller or a sync indicator, as far
 * as the test needs them. Dialogs and snack bars are then read from the host's record, requests to
 * screens from signal spies, and sync runs from a counter behind setSyncNow. A recurring choice is
 * whether sync is active: if so, a request runs it, and if not, it leads to the set-up.
 */
#include "test_registry.h"

#include "features/desktop/desktop_settings_hub.h"
#include "features/desktop/desktop_sidebar_view_model.h"
#include "features/desktop/desktop_workspace_view_model.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/services/settings_repository.h"
#include "platform/memory_credential_store.h"
#include "platform/preferences.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screen_services.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace wren;
using Section = DesktopNavSection;
using Kind = SyncIndicator::Kind;
using Tone = SyncCapsuleLook::Tone;

namespace {

// A workspace on a fake UI host; sync starts unconfigured.
struct Workspace
{
    // The order of these members matters: services holds the addresses of host and sync, and model
    // the address of services, so each is built after what it points at and destroyed before it.
    morvik::FakeUiHost host;
    SyncIndicator sync;
    int syncs = 0;
    // The settings slot is null, since the workspace tests open settings pages only as recorded
    // requests on the host.
    ScreenServices services{{&host, nullptr, &sync, {}}};
    DesktopWorkspaceViewModel model;

    Workspace()
    {
        // The callback keeps this, and the services keep member addresses, so a Workspace must
        // stay where it was built and not be copied or moved.
        sync.setSyncNow([this] { ++syncs; });
        model.setServices(&services);
    }

    // Properties of the dialog shown at that position, oldest first. The index must be in range,
    // so a test checks what was shown before it reads here.
    QVariantMap shownFrame(qsizetype index) const
    {
        return host.shown.at(index).properties;
    }
};

} // namespace

class DesktopWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosingTheShownSectionReloadsIt()
    {
        Workspace w;
        QSignalSpy changed(w.model.workspace(), &DesktopWorkspaceState::changed);
        QSignalSpy reloads(&w.model, &DesktopWorkspaceViewModel::libraryReloadRequested);
        QSignalSpy refreshes(&w.model, &DesktopWorkspaceViewModel::notebookRefreshRequested);

        // Library is the section a new workspace starts on, so this first call is already a repeat
        // and gives a reload.
        w.model.selectSection(Section::Library);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(changed.size(), 0); // already shown: no change to tell

        w.model.selectSection(Section::Notebook);
        w.model.selectSection(Section::Notebook);
        // Entering the notebook and choosing it again both refresh it, but only the first of the
        // two changes the section.
        QCOMPARE(refreshes.size(), 2);
        QCOMPARE(changed.size(), 1);

        // The number in the key goes up each time Stats is chosen, whether entered or repeated:
        // stats_0 becomes stats_1, then stats_2. Whatever is keyed by it can tell one choice from
        // the next.
        QCOMPARE(w.model.statsKey(), QStringLiteral("stats_0"));
        w.model.selectSection(Section::Stats);
        QCOMPARE(w.model.statsKey(), QStringLiteral("stats_1"));
        w.model.selectSection(Section::Stats);
        QCOMPARE(w.model.statsKey(), QStringLiteral("stats_2"));
        QCOMPARE(w.model.workspace()->section(), Section::Stats);
    }

    // The import sheet opens at once: nothing waits for a frame that nobody asks for.
    void importShowsTheShelfWithoutReloadAndOpensTheSheet()
    {
        Workspace w;
        // Starts away from the library so that the switch can be seen. Unlike selectSection,
        // triggerImport must not ask for a reload, neither when it switches nor when the library
        // is already shown.
        w.model.selectSection(Section::Notebook);
        QSignalSpy reloads(&w.model, &DesktopWorkspaceViewModel::libraryReloadRequested);
        QSignalSpy imports(&w.model, &DesktopWorkspaceViewModel::importSheetRequested);
        w.model.triggerImport();
        QCOMPARE(w.model.workspace()->section(), Section::Library);
        QCOMPARE(imports.size(), 1);
        QCOMPARE(reloads.size(), 0);
        w.model.triggerImport(); // already on the shelf: the sheet still opens
        QCOMPARE(imports.size(), 2);
    }

    void syncWithoutCloudDriveOpensTheSetUp()
    {
        Workspace w;
        w.model.triggerSync();
        // With sync inactive the request runs nothing and shows no notice; it opens the settings
        // on the account and cloud tab instead.
        QCOMPARE(w.syncs, 0);
        QVERIFY(w.host.snackBars.isEmpty());
        QCOMPARE(w.host.shownKinds(), QStringList{QStringLiteral("DesktopModalFrame")});
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("title")).toString(), QStringLiteral("设置中心"));
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("preferredWidth")).toDouble(), 880.0);
        // The frame's own values, such as title and width, lie at the top level, while those meant
        // for the page inside it are nested under pageProperties.
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("pageProperties")).toMap().value(QStringLiteral("initialTab")).toInt(),
                 int(DesktopSettingsTab::AccountAndCloud));

        // The same call now runs the sync and shows a one second notice. The count of shown
        // dialogs stays at 1, left from the first call, so the settings did not open again.
        w.sync.setActive(true);
        w.model.triggerSync();
        QCOMPARE(w.syncs, 1);
        QCOMPARE(w.host.snackBars.size(), 1);
        QCOMPARE(w.host.snackBars.first().text, QStringLiteral("已触发云同步"));
        QCOMPARE(w.host.snackBars.first().duration, std::chrono::milliseconds(1000));
        QCOMPARE(w.host.shown.size(), 1);
    }

    void feedbackAndSettingsOpenInTheModalFrame()
    {
        Workspace w;
        w.model.openFeedback();
        w.model.runShortcut(QStringLiteral("settings"));
        QCOMPARE(w.host.shown.size(), 2);
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("title")).toString(), QStringLiteral("意见反馈"));
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("preferredWidth")).toDouble(), 620.0);
        QCOMPARE(w.shownFrame(0).value(QStringLiteral("preferredHeight")).toDouble(), 760.0);
        // Opened by the shortcut, the settings start on the preferences tab, not on the account
        // tab that a sync request leads to.
        QCOMPARE(w.shownFrame(1).value(QStringLiteral("pageProperties")).toMap().value(QStringLiteral("initialTab")).toInt(),
                 int(DesktopSettingsTab::Preferences));
    }

    // While text is being edited only the settings shortcut stays allowed. The other six are held
    // back, so typing in a field can't switch sections, fold the sidebar or start an import or a
    // sync.
    void shortcutsWhileEditingText_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("whileEditing");
        QTest::newRow("import") << QStringLiteral("import") << QStringLiteral("Ctrl+O") << false;
        QTest::newRow("sync") << QStringLiteral("sync") << QStringLiteral("Ctrl+R") << false;
        QTest::newRow("settings") << QStringLiteral("settings") << QStringLiteral("Ctrl+,") << true;
        QTest::newRow("sidebar") << QStringLiteral("toggleSidebar") << QStringLiteral("Ctrl+\\") << false;
        QTest::newRow("library") << QStringLiteral("library") << QStringLiteral("Ctrl+1") << false;
        QTest::newRow("notebook") << QStringLiteral("notebook") << QStringLiteral("Ctrl+2") << false;
        QTest::newRow("stats") << QStringLiteral("stats") << QStringLiteral("Ctrl+3") << false;
    }
    void shortcutsWhileEditingText()
    {
        QFETCH(QString, action);
        QFETCH(QString, keys);
        QFETCH(bool, whileEditing);
        // No services are set: the key table and the editing rule must work without them.
        DesktopWorkspaceViewModel model;
        QCOMPARE(model.keysOf(action), keys);
        QVERIFY(model.shortcutAllowed(action, false));
        QCOMPARE(model.shortcutAllowed(action, true), whileEditing);
    }

    // In the rail sidebarFolded is true whatever the user chose, while sidebarCollapsed still
    // records the choice. The two must stay apart, or the rail would overwrite what the wide
    // layout should show.
    void railIsAlwaysFolded()
    {
        Workspace w;
        QVERIFY(!w.model.sidebarFolded());
        w.model.setLayoutMode(AppShellViewModel::LayoutMode::Rail);
        QVERIFY(w.model.sidebarFolded());
        w.model.runShortcut(QStringLiteral("toggleSidebar"));
        QVERIFY(w.model.workspace()->sidebarCollapsed());
        // This second toggle sets the stored choice back to open, yet the rail stays folded.
        w.model.runShortcut(QStringLiteral("toggleSidebar"));
        QVERIFY(w.model.sidebarFolded());
        // The third toggle leaves the choice at collapsed, which is what the wide layout then
        // picks up.
        w.model.runShortcut(QStringLiteral("toggleSidebar"));
        // The choice made in the rail shows once the window widens.
        w.model.setLayoutMode(AppShellViewModel::LayoutMode::Expanded);
        QVERIFY(w.model.sidebarFolded());
    }
};

class DesktopSidebarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capsuleLook_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<bool>("refresh");
        // For the Hidden kind the active flag decides: the same kind and count read as ready when
        // sync is active and as not set up when it isn't.
        QTest::newRow("ready") << Kind::Hidden << 0 << true << QStringLiteral("云同步已就绪") << Tone::Success << true;
        QTest::newRow("not configured") << Kind::Hidden << 0 << false << QStringLiteral("未开启云同步") << Tone::Muted
                                        << false;
        QTest::newRow("running") << Kind::Spinner << 0 << true << QStringLiteral("同步中…") << Tone::Primary << false;
        // A count of 0 leaves the number out of the text, while 3 gives "已同步 3 项".
        QTest::newRow("synced nothing") << Kind::Success << 0 << true << QStringLiteral("已同步") << Tone::Success << true;
        QTest::newRow("synced three") << Kind::Success << 3 << true << QStringLiteral("已同步 3 项") << Tone::Success
                                      << true;
        QTest::newRow("failed") << Kind::Failure << 0 << true << QStringLiteral("同步异常 · 点击重试") << Tone::Error
                                << true;
    }
    void capsuleLook()
    {
        QFETCH(Kind, kind);
        QFETCH(int, count);
        QFETCH(bool, active);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        QFETCH(bool, refresh);
        const SyncCapsuleLook look = syncCapsuleLook(kind, count, active);
        QCOMPARE(look.text, text);
        QCOMPARE(look.tone, tone);
        QCOMPARE(look.showsRefresh, refresh);
        // Spinning depends on the kind alone and the tooltip on the active flag alone, so both are
        // derived here and need no column.
        QCOMPARE(look.spinning, kind == Kind::Spinner);
        QCOMPARE(look.tooltip, active ? QStringLiteral("点击立即同步") : QStringLiteral("配置多端云同步"));
    }

    void capsuleTapSyncsOrAsksForSetUp()
    {
        morvik::FakeUiHost host;
        SyncIndicator sync;
        int syncs = 0;
        sync.setSyncNow([&] { ++syncs; });
        ScreenServices services({&host, nullptr, &sync, {}});
        DesktopSidebarViewModel model;
        model.setServices(&services);
        QSignalSpy configure(&model, &DesktopSidebarViewModel::configureRequested);
        // An inactive capsule does not open anything itself; it emits configureRequested and
        // leaves the set-up to whoever listens.
        model.tapCapsule();
        QCOMPARE(configure.size(), 1);
        QCOMPARE(syncs, 0);

        sync.setActive(true);
        sync.setVisual(Kind::Success, 3);
        // The text follows the indicator straight away, with no tap or other call on the model in
        // between.
        QCOMPARE(model.capsuleText(), QStringLiteral("已同步 3 项"));
        sync.setVisual(Kind::Spinner);
        model.tapCapsule(); // a tap while running still asks for a sync
        QCOMPARE(syncs, 1);
        QCOMPARE(configure.size(), 1);
    }

    void themeSwitchWritesAFixedTheme()
    {
        QTemporaryDir root;
        morvik::Preferences preferences(root.filePath(QStringLiteral("prefs.json")));
        // Keeps credentials in memory, so the test does not touch the system's own store.
        morvik::MemoryCredentialStore credentials;
        SettingsRepository repository(preferences, credentials);
        SettingsController settings(repository);
        morvik::FakeUiHost host;
        ScreenServices services({&host, &settings, nullptr, {}});
        DesktopSidebarViewModel model;
        model.setServices(&services);
        // Settings load asynchronously, so the test waits before it reads the starting mode or
        // changes it.
        QTRY_VERIFY(settings.isLoaded());
        QCOMPARE(settings.state().themeMode, ThemeModePreference::system);
        // The argument is the brightness shown now, and the opposite is stored: true gives light,
        // false gives dark. After the first toggle the mode no longer follows the system.
        model.toggleTheme(true); // dark under the system theme
        QTRY_COMPARE(settings.state().themeMode, ThemeModePreference::light);
        model.toggleTheme(false);
        QTRY_COMPARE(settings.state().themeMode, ThemeModePreference::dark);
        // Lets pending writes finish, for up to two seconds, while the temporary folder still
        // exists; the folder is declared first and so removed last.
        preferences.flushBlocking(2000);
    }
};

WRENLY_TEST(DesktopWorkspaceTest)
WRENLY_TEST(DesktopSidebarTest)
#include "desktop_workspace_test.moc"
