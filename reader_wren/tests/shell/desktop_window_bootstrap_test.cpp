/*
 * Drives DesktopWindowBootstrap with a fake window and, where time matters, a fake clock. Init
 * binds the bootstrap to the window; after that, focus, minimize and close events on the fake lead
 * to flush callbacks, close drains and sync hooks. Losing focus flushes after a settle time, while
 * minimizing and closing flush without one. Results are read from the fake window, from local
 * counters, from the log and, for closing, from the file on disk.
 */
#include "test_registry.h"

#include "core/platform/desktop_window_bootstrap.h"
#include "log/unified_log.h"
#include "platform/fake_clock.h"
#include "platform/fake_platform.h"
#include "platform/preferences.h"

#include <QFile>
#include <QTemporaryDir>

using namespace wren;
using namespace std::chrono_literals;

namespace {

std::vector<morvik::OrderedJson> logEntries()
{
    return QCoro::waitFor(morvik::UnifiedLog::readRecent());
}

// Looks for an exact match of the whole message, not a part of it; an entry without a message
// counts as an empty one.
bool logHasMessage(const std::string &message)
{
    for (const auto &entry : logEntries()) {
        if (entry.value("message", "") == message) {
            return true;
        }
    }
    return false;
}

} // namespace

class DesktopWindowBootstrapTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_root.isValid());
        // Each test function logs to its own folder under the root, so no test reads entries left
        // by another.
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_root.path() + QStringLiteral("/") + QTest::currentTestFunction()));
        QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7")));
    }

    void configuresTheWindowOnceAndLogsReady()
    {
        morvik::FakeClock clock;
        morvik::FakeWindowManager window;
        DesktopWindowBootstrap bootstrap(clock);
        QCoro::waitFor(bootstrap.applyBrightness(true)); // before init: nothing
        QVERIFY(!window.titleBarDark);

        QCoro::waitFor(bootstrap.init(&window));
        // A second init must change nothing: centerCalls stays at 1, so a window the user has
        // moved would not jump back to the centre.
        QCoro::waitFor(bootstrap.init(&window));
        QCOMPARE(window.title(), QStringLiteral("Wrenly"));
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.minimumSize, QSize(840, 600));
        QCOMPARE(window.centerCalls, 1);

        QCoro::waitFor(bootstrap.applyBrightness(true));
        QVERIFY(window.titleBarDark);
        // With a fixed Light mode the desktop's scheme doesn't matter, so null is accepted in its
        // place.
        QCoro::waitFor(bootstrap.restoreAppThemeBrightness(ThemeMode::Light, nullptr));
        QVERIFY(!window.titleBarDark);

        bootstrap.logReady();
        // Without this flag the loop would pass even if the entry had never been written.
        bool found = false;
        for (const auto &entry : logEntries()) {
            if (entry.value("op", "") == "desktop_window_ready") {
                QCOMPARE(morvik::dumpJson(entry["input"]), QByteArray("{\"width\":1280,\"height\":820}"));
                found = true;
            }
        }
        QVERIFY(found);
    }

    void missingWindowStillStartsAndIsLogged()
    {
        DesktopWindowBootstrap bootstrap;
        // A null window is logged as a failed init and does not throw, and logReady can still be
        // called afterwards.
        QCoro::waitFor(bootstrap.init(nullptr));
        bootstrap.logReady();
        QVERIFY(logHasMessage("windowManager init failed"));
        QVERIFY(!logHasMessage("desktop_window_ready"));
    }

    void flushCallbacks()
    {
        morvik::FakeClock clock;
        morvik::FakeWindowManager window;
        DesktopWindowBootstrap bootstrap(clock);
        QCoro::waitFor(bootstrap.init(&window));
        QStringList ran;
        int firstKey = 0;
        int secondKey = 0;
        int throwingKey = 0;
        // Registered first on purpose: its exception must not keep the later callbacks from
        // running.
        bootstrap.registerBlurFlush(&throwingKey, [&] {
            ran << QStringLiteral("throwing");
            throw std::runtime_error("save failed");
        });
        bootstrap.registerBlurFlush(&firstKey, [&] { ran << QStringLiteral("first"); });
        // Registering a key again does not add a second call, so "first" appears once in the list
        // below, still ahead of "second".
        bootstrap.registerBlurFlush(&firstKey, [&] { ran << QStringLiteral("first"); });
        bootstrap.registerBlurFlush(&secondKey, [&] { ran << QStringLiteral("second"); });
        int structuralSyncs = 0;
        // The first hook says whether sync is active, the second is called on gaining focus and
        // the third after a blur flush. The second is left empty here, so gaining focus with sync
        // active must cope with a missing hook.
        bootstrap.setSyncHooks({[] { return true; }, {}, [&] { ++structuralSyncs; }});

        // A focus flicker (a menu, a dialog) shorter than the settle time writes nothing.
        window.setFocused(true);
        window.setFocused(false);
        clock.advance(500ms);
        window.setFocused(true);
        // Had the refocus not cancelled the pending flush, these five seconds would have let it
        // run.
        clock.advance(5s);
        QVERIFY(ran.isEmpty());

        window.setFocused(false);
        // The settle time is longer than the 500 ms tried above and at most this one second. The
        // callbacks run in the order they were registered, and the structural sync is asked for
        // once, not once per callback.
        clock.advance(1s);
        QCOMPARE(ran, (QStringList{QStringLiteral("throwing"), QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(structuralSyncs, 1);

        ran.clear();
        bootstrap.unregisterBlurFlush(&firstKey);
        window.minimize(); // background flushes at once
        // Having thrown before does not unregister a callback; just the key removed by hand is
        // missing.
        QCOMPARE(ran, (QStringList{QStringLiteral("throwing"), QStringLiteral("second")}));
    }

    // Closing must run the flush callbacks before the drains. The callback only queues the new
    // value, and the drain then blocks until it is written; in the other order the drain could
    // finish with nothing to wait for.
    void closeWaitsForPendingSave()
    {
        morvik::FakeWindowManager window;
        DesktopWindowBootstrap bootstrap;
        QCoro::waitFor(bootstrap.init(&window));
        const QString file = m_root.filePath(QStringLiteral("close/preferences.json"));
        morvik::Preferences preferences(file);
        bootstrap.registerBlurFlush(&preferences, [&] {
            // The reader saves its position without waiting for the write.
            preferences.setString(QStringLiteral("reader_wren.books.v1"), QStringLiteral("position-42"));
        });
        bootstrap.addCloseDrain([&](int ms) { return preferences.flushBlocking(ms); });

        window.close();
        // Reads the file itself, because the Preferences object would return the value from memory
        // even if it had never been written.
        QFile onDisk(file);
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        QVERIFY(onDisk.readAll().contains("position-42"));
    }

    void focusOffersSyncOnlyWhenActive()
    {
        morvik::FakeWindowManager window;
        DesktopWindowBootstrap bootstrap;
        QCoro::waitFor(bootstrap.init(&window));
        int syncs = 0;
        bool active = false;
        bootstrap.setSyncHooks({[&] { return active; }, [&] { ++syncs; }, {}});
        window.setFocused(true);
        QCOMPARE(syncs, 0);
        // Focus is dropped so that the next call is a new gain. The active hook is asked again at
        // that moment, so turning sync on later takes effect without setting the hooks anew.
        window.setFocused(false);
        active = true;
        window.setFocused(true);
        QCOMPARE(syncs, 1);
    }
};

WRENLY_TEST(DesktopWindowBootstrapTest)
#include "desktop_window_bootstrap_test.moc"
