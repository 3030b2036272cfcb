/*
 * Checks the app shell from its plain functions up to the real QML root in a window: layout by
 * width, tab selection, theme, build number and ticket parsing, then keyboard, mouse and resize
 * behaviour. The first class points the unified log at a temporary folder and keeps one set of
 * services for its whole run, so a log check there counts from where it started. The second class
 * makes new services for each test, since it reads a counter on them. Window tests load the same
 * root, find items by object name and poll for what arrives through the event loop.
 */
#include "test_registry.h"

#include "app_config.h"
#include "app_startup.h"
#include "services/changelog_service.h"
#include "platform/preferences.h"
#include "core/platform/desktop_window_bootstrap.h"
#include "core/theme/app_theme.h"
#include "log/unified_log.h"
#include "platform/fake_platform.h"
#include "shell_test_services.h"
#include "ui/app_shell_view_model.h"

#include <QDir>

#include <wrenly_version.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// These QML modules are linked statically, so each plugin is imported by name; without its import
// the engine could not load that module's types.
Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_NotebookPlugin)

using namespace wren;
using LayoutMode = AppShellViewModel::LayoutMode;

namespace {

// Reads the recent log back and keeps the entries of type "behavior" whose op equals the name, in
// the order readRecent gives them. An entry without a type falls back to an empty string and is
// passed over.
std::vector<morvik::OrderedJson> behaviourEntries(const QString &name)
{
    std::vector<morvik::OrderedJson> matching;
    // waitFor runs an event loop until the asynchronous read is done, so the tests can stay
    // written as straight-line code.
    for (const auto &entry : QCoro::waitFor(morvik::UnifiedLog::readRecent())) {
        if (entry.value("type", "") == "behavior" && entry.value("op", "") == name.toStdString()) {
            matching.push_back(entry);
        }
    }
    return matching;
}

} // namespace

class AppShellTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Shared by the class and handed to AppTheme by pointer, so it must outlive any theme made on
    // it.
    morvik::FakeColorScheme m_scheme;
    std::unique_ptr<ShellTestServices> m_services;

private Q_SLOTS:
    void initTestCase()
    {
        // The folder is chosen before init, so that the log opens under the temporary root and not
        // in the user's own folders.
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_root.path()));
        QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7"), QStringLiteral("Wrenly")));
        m_services = std::make_unique<ShellTestServices>();
    }

    void cleanupTestCase() { m_services.reset(); }

    // The rows sit on both sides of each threshold. 719 is still MobileFallback and 720 is Rail;
    // 1023 is still Rail and 1024 is Expanded, so both lower bounds are inclusive.
    void layoutByWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<LayoutMode>("mode");
        QTest::newRow("719") << 719.0 << LayoutMode::MobileFallback;
        QTest::newRow("720") << 720.0 << LayoutMode::Rail;
        QTest::newRow("1023") << 1023.0 << LayoutMode::Rail;
        QTest::newRow("1024") << 1024.0 << LayoutMode::Expanded;
        QTest::newRow("1280") << 1280.0 << LayoutMode::Expanded;
    }
    void layoutByWidth()
    {
        QFETCH(qreal, width);
        QFETCH(LayoutMode, mode);
        QCOMPARE(AppShellViewModel::layoutModeFor(width), mode);
    }

    // Entering tab 1 or tab 2 asks that screen for a refresh, once per real switch. Going back to
    // tab 0 asks neither of them, which is why both spies still read 1 at the end.
    void tabSelection()
    {
        NarrowShellViewModel shell;
        QSignalSpy notebook(&shell, &NarrowShellViewModel::notebookRefreshRequested);
        QSignalSpy mine(&shell, &NarrowShellViewModel::mineRefreshRequested);
        // The log is shared by the whole class and may already hold such entries, so the later
        // checks are relative to this count.
        const size_t before = behaviourEntries(QStringLiteral("tab_switched")).size();

        shell.selectTab(0); // already shown: nothing happens
        QCOMPARE(behaviourEntries(QStringLiteral("tab_switched")).size(), before);

        shell.selectTab(1);
        shell.selectTab(1);
        QCOMPARE(notebook.size(), 1);
        shell.selectTab(2);
        QCOMPARE(mine.size(), 1);
        shell.selectTab(0);
        QCOMPARE(notebook.size(), 1);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(shell.currentTab(), 0);

        const auto entries = behaviourEntries(QStringLiteral("tab_switched"));
        // Of the five calls three changed the tab (0 to 1, 1 to 2, 2 to 0), so three entries were
        // added. The newest comes last and carries the index that was switched to, not the one
        // that was left.
        QCOMPARE(entries.size(), before + 3);
        QCOMPARE(morvik::dumpJson(entries.back()["input"]), QByteArray("{\"index\":0}"));
        QCOMPARE(entries.back()["level"], "info");
    }

    // The theme starts out following the desktop: turning the fake scheme dark is enough to flip
    // isDark, with no call to setMode.
    void themeFollowsModeAndDesktop()
    {
        AppTheme theme(&m_scheme);
        QSignalSpy brightness(&theme, &AppTheme::brightnessChanged);
        QVERIFY(!theme.isDark());
        m_scheme.setScheme(morvik::SystemColorScheme::Scheme::Dark);
        QVERIFY(theme.isDark());
        QCOMPARE(theme.surface(), QColor::fromRgba(0xFF0D0D0D));
        theme.setMode(ThemeMode::Dark); // same brightness: no second call
        theme.setMode(ThemeMode::Light);
        QCOMPARE(theme.primary(), QColor::fromRgba(0xFFBC513B));
        // Two changes are counted: the desktop going dark, and the forced Light mode while the
        // desktop is still dark.
        QCOMPARE(brightness.size(), 2);
        // The scheme belongs to the class, so it is put back for any later test that uses it.
        m_scheme.setScheme(morvik::SystemColorScheme::Scheme::Light);
    }

    // Text that is not a plain integer gives 1 and no error: the empty string, "1.2" and "beta"
    // all end there, while "37" gives 37.
    void buildNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("37") << QStringLiteral("37") << 37;
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("dotted") << QStringLiteral("1.2") << 1;
        QTest::newRow("word") << QStringLiteral("beta") << 1;
    }
    void buildNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(parseBuildNumber(text), number);
    }

    // Scheme and host match in any letter case, since QUrl lowercases both. The ticket itself is
    // percent-decoded, so "a%2Bb" comes out as "a+b". A different host, a different scheme or a
    // missing ticket parameter yields nothing.
    void oauthTicket_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("ticket");
        QTest::newRow("ticket") << QStringLiteral("reader://oauth?ticket=T1") << QStringLiteral("T1");
        QTest::newRow("upper case") << QStringLiteral("READER://OAuth?ticket=T2") << QStringLiteral("T2");
        QTest::newRow("encoded") << QStringLiteral("reader://oauth?ticket=a%2Bb") << QStringLiteral("a+b");
        QTest::newRow("no ticket") << QStringLiteral("reader://oauth?code=1") << QString();
        QTest::newRow("other host") << QStringLiteral("reader://book?ticket=T") << QString();
        QTest::newRow("other scheme") << QStringLiteral("https://oauth?ticket=T") << QString();
    }
    void oauthTicket()
    {
        QFETCH(QString, link);
        QFETCH(QString, ticket);
        // value_or turns "no ticket" into an empty string so that one column can serve all rows; a
        // row with an empty expectation therefore means that nothing was found.
        QCOMPARE(oauthTicketOf(QUrl(link)).value_or(QString()), ticket);
        QVERIFY(!oauthTicketOf(std::nullopt));
    }

    void releaseHasItsChangelog()
    {
        // The kit shows the running version's changelog after an upgrade.
        morvik::Preferences preferences(m_root.filePath(QStringLiteral("changelog-prefs.json")));
        morvik::ChangelogService changelogs(preferences);
        // Asks for the version this build was compiled with, so raising the version without a
        // changelog that loadCurrent can find makes the test fail.
        const auto changelog = changelogs.loadCurrent(readerAccountConfig(QStringLiteral(WRENLY_VERSION), 50));
        QVERIFY(changelog);
        QVERIFY(changelog->toShareText(QStringLiteral("Wrenly"), std::nullopt).startsWith(QStringLiteral("【Wrenly v") + QStringLiteral(WRENLY_VERSION)));
    }

    // The real root at the three kinds of width; a screenshot of each is left in
    // the test's folder for a look.
    void shellAtEachWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shell");
        // By the thresholds in layoutByWidth, 1280 is at least 1024, 900 lies between 720 and
        // 1024, and 600 is below 720, so each row builds a different shell.
        QTest::newRow("expanded") << 1280 << QStringLiteral("desktopExpanded");
        QTest::newRow("rail") << 900 << QStringLiteral("desktopRail");
        QTest::newRow("narrow") << 600 << QStringLiteral("narrowShell");
    }
    void shellAtEachWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, shell);
        QQuickView view;
        // The modules are in the resource system under this path, so the engine has to know it
        // before setSource resolves the root's imports.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The root takes the window's size, which makes the width given to resize the one the
        // shell is laid out by.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, 820);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
        // A qrc source loads synchronously, so a QML error already shows here as a status other
        // than Ready.
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.rootObject()->findChild<QQuickItem *>(shell));
        // The pictures go under the working directory and not under m_root, whose folder is
        // deleted with the test object. mkpath also succeeds when the folder is already there.
        const QString shotDir = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shotDir);
        QVERIFY(view.grabWindow().save(shotDir + QStringLiteral("/shell-%1.png").arg(width)));
        // Qt Quick drops, and leaks, the notices its render thread posts to a
        // window destroyed before they arrive: let them arrive first.
        view.hide();
        QTest::qWait(50);
    }

    // In the real window the workspace has the keyboard from the start, and
    // gets it back when a sheet closes.
    void workspaceShortcutsInTheWindow()
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 820);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
        view.show();
        // Shortcuts go to the active window only.
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
        QQuickItem *notebook = nullptr;
        // The macro evaluates its condition again and again, so the assignment inside it keeps the
        // latest lookup; once it passes, notebook is not null.
        QTRY_VERIFY((notebook = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("NotebookScreen"))));
        QTRY_VERIFY(notebook->isVisible());

        QTest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
        auto *host = view.rootObject()->findChild<QObject *>(QStringLiteral("dialogHost"));
        QTRY_VERIFY(host->findChild<QObject *>(QStringLiteral("ImportBookSheet")));
        QTest::keyClick(&view, Qt::Key_Escape);
        // Waits until the sheet is really gone, so that the next shortcut goes to the workspace
        // and not to a sheet still closing.
        QTRY_VERIFY(!host->findChild<QObject *>(QStringLiteral("ImportBookSheet")));
        // Opening the import sheet moves the workspace to the library, so a visible notebook shows
        // that this key press arrived after the sheet closed.
        QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY(notebook->isVisible());
        // As above: the render thread's notices arrive before the window goes.
        view.hide();
        QTest::qWait(50);
    }

    // The notebook screen has to exist before its tab is first opened. Its refreshCount then tells
    // a real switch from a repeated click.
    void narrowBarSwitchesAndRefreshes()
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(600, 820);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *notebook = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("NotebookScreen"));
        QVERIFY(notebook);
        // Measured up from the actual height, so at 820 the click lands at y 788, inside the
        // bottom bar. An x of 300 is the middle of the 600 wide window, where the notebook tab
        // sits.
        const int barY = view.height() - 32;
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, barY)); // 笔记
        QTRY_COMPARE(notebook->property("refreshCount").toInt(), 1);
        QVERIFY(notebook->isVisible());
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, barY)); // again: nothing
        // A refresh that must not happen can't be polled for, so the test gives it a fixed time to
        // show up.
        QTest::qWait(50);
        QCOMPARE(notebook->property("refreshCount").toInt(), 1);
        view.hide();
        QTest::qWait(50);
    }
};

namespace {

// Loads the root but leaves it hidden, so that a test can look at the built shell before its first
// frame. The caller owns the view and must drop it before the services go.
std::unique_ptr<QQuickView> showRoot(int width)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(width, 820);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
    return view;
}

} // namespace

// What the shell keeps and drops across its own lifetime.
class AppShellLifecycleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellTestServices> m_services;

private Q_SLOTS:
    // New services for each test start the changelog counter at zero. The views are locals of the
    // tests, so they are gone before cleanup releases the services.
    void init() { m_services = std::make_unique<ShellTestServices>(); }
    void cleanup() { m_services.reset(); }

    // The bottom bar's tab belongs to the narrow shell: a swap to the desktop
    // shell and back starts again on 书架.
    void tabDoesNotSurviveAShellSwap()
    {
        auto view = showRoot(600);
        QCOMPARE(view->status(), QQuickView::Ready);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *narrow = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("narrowShell"));
        QVERIFY(narrow);
        auto *tabs = narrow->property("viewModel").value<NarrowShellViewModel *>();
        QVERIFY(tabs);
        tabs->selectTab(2);
        QCOMPARE(tabs->currentTab(), 2);

        view->resize(1280, 820);
        // Waiting here proves that the desktop shell was built; without it the two resizes could
        // pass with no swap at all.
        QTRY_VERIFY(view->rootObject()->findChild<QQuickItem *>(QStringLiteral("desktopExpanded")));
        view->resize(600, 820);
        QTRY_VERIFY(view->rootObject()->findChild<QQuickItem *>(QStringLiteral("narrowShell")));
        // The item found earlier belonged to the shell that was dropped, so both it and its view
        // model are looked up anew.
        narrow = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("narrowShell"));
        QCOMPARE(narrow->property("viewModel").value<NarrowShellViewModel *>()->currentTab(), 0);
    }

    // The changelog check waits for the shell's first frame and runs once.
    void changelogCheckRunsAfterTheFirstFrame()
    {
        auto view = showRoot(1280);
        QCOMPARE(view->status(), QQuickView::Ready);
        // Gives a check that runs too early the time to be counted, so the zero below means
        // something.
        QTest::qWait(50);
        QCOMPARE(m_services->changelogChecks, 0); // built, not drawn
        // The spy is attached before show, or the first frame could be missed.
        QSignalSpy frames(view.get(), &QQuickWindow::frameSwapped);
        view->show();
        QVERIFY(frames.wait(5000));
        QTRY_COMPARE(m_services->changelogChecks, 1);
        view->resize(900, 820); // more frames, same shell
        QTRY_VERIFY(frames.size() > 1);
        QTest::qWait(50);
        // 900 falls in the Rail range, so the count has to stay at one across a change of layout
        // mode too.
        QCOMPARE(m_services->changelogChecks, 1);
    }
};

WRENLY_TEST(AppShellTest)
WRENLY_TEST(AppShellLifecycleTest)
#include "app_shell_test.moc"
