/*
 * Checks the settings page's view model: loading and saving of the two sync switches, the global
 * switches that go through SettingsController, and the AI status text. A Screen builds the real
 * repository and controller on a temporary folder and an in-memory credential store, while the
 * sync switches use callbacks that can be held at a gate. Tests start a task, look at the state
 * while it is held, then open the gate and wait for the end. The last test leaves the page out and
 * works on the stored sync configuration itself.
 */
#include "test_gate.h"
#include "test_registry.h"

#include "snack_texts.h"

#include "features/agent/reader_sync_config.h"
#include "features/settings/screens/settings_screen_view_model.h"
#include "features/settings/services/settings_controller.h"
#include "platform/memory_credential_store.h"
#include "platform/preferences.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace wren;

namespace {

// Resolves when `gate` opens; throws when it is opened with "fail".
QCoro::Task<> passGate(wren::testing::TestGate *gate)
{
    // Qt doesn't remember a signal that was emitted earlier, so the gate has to be opened after
    // the caller has got here.
    co_await qCoro(gate, &wren::testing::TestGate::opened);
    // Any word other than "fail" lets the caller go on. The exception's text comes back in the
    // snack bar that failedSaveMovesTheSwitchBack() expects.
    if (gate->word() == QLatin1String("fail")) {
        throw std::runtime_error("磁盘已满");
    }
}

} // namespace

class SettingsScreenTest : public QObject
{
    Q_OBJECT

    struct Screen
    {
        // Members are built from top to bottom, each from those above it: the preferences file
        // lies in folder, the repository uses preferences and credentials, the controller uses the
        // repository. Changing the order would hand out objects not yet built.
        QTemporaryDir folder;
        morvik::Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
        morvik::MemoryCredentialStore credentials;
        SettingsRepository repository{preferences, credentials};
        SettingsController settings{repository};
        morvik::FakeUiHost host;
        ScreenServices services{ScreenServices::Parts{&host, &settings, nullptr, {}, nullptr}};
        // Held by pointer so that a test can destroy the page while one of its tasks is still
        // waiting.
        std::unique_ptr<SettingsScreenViewModel> model = std::make_unique<SettingsScreenViewModel>();
        // Each switch's stored value; a save or sweep waits on its gate when one is set.
        bool autoSync = false;
        // Starts opposite to autoSync, so a model that mixed up the two loads would show the wrong
        // values.
        bool backup = true;
        QList<bool> saves;
        int sweeps = 0;
        wren::testing::TestGate loadGate;
        bool gateLoads = false;
        wren::testing::TestGate saveGate;
        bool gateSaves = false;

        Screen()
        {
            // The controller's load may already be over. Waiting for loadFinished without this
            // check could then wait for a signal that has passed.
            if (!settings.isLoaded()) {
                QCoro::waitFor(qCoro(&settings, &SettingsController::loadFinished));
            }
            SettingsScreenOps ops;
            ops.loadAutoSync = [this]() -> QCoro::Task<bool> {
                // Both loads wait on the same gate, so one open() releases them together. The flag
                // is read at call time and must be set before loadNow().
                if (gateLoads) {
                    co_await passGate(&loadGate);
                }
                co_return autoSync;
            };
            ops.loadBookFileBackup = [this]() -> QCoro::Task<bool> {
                if (gateLoads) {
                    co_await passGate(&loadGate);
                }
                co_return backup;
            };
            // Makes the save callback of either switch; the pointer picks the field to write. Both
            // append to the same saves list, which therefore tells the values and their order but
            // not the switch.
            const auto save = [this](bool *stored) {
                return [this, stored](bool value) -> QCoro::Task<> {
                    // Recorded before the gate and stored only after it: a save that fails still
                    // shows up in saves, while the stored value stays as it was.
                    saves.append(value);
                    if (gateSaves) {
                        co_await passGate(&saveGate);
                    }
                    *stored = value;
                };
            };
            ops.saveAutoSync = save(&autoSync);
            ops.saveBookFileBackup = save(&backup);
            ops.sweepBookFiles = [this]() -> QCoro::Task<> {
                ++sweeps;
                // With no co_await in the body, this co_return is what makes the lambda a
                // coroutine.
                co_return;
            };
            model->setServices(&services);
            model->setOps(std::move(ops));
        }
        QStringList messages() const { return snackTexts(host); }
    };

private Q_SLOTS:
    void syncSwitchesStayDisabledUntilLoaded()
    {
        Screen screen;
        screen.gateLoads = true;
        // The task has run as far as the held loads, so the checks below see the page in the
        // middle of loading.
        QCoro::Task<> load = screen.model->loadNow();
        QVERIFY(!screen.model->autoSyncReady());
        QVERIFY(!screen.model->bookFileBackupReady());
        // A tap on a disabled switch changes nothing.
        QCoro::waitFor(screen.model->bookFileBackupTask(false));
        // An empty list means the call was turned away before the save callback, not that a save
        // failed.
        QVERIFY(screen.saves.isEmpty());
        screen.loadGate.open(QStringLiteral("loaded"));
        QCoro::waitFor(std::move(load));
        QVERIFY(screen.model->autoSyncReady());
        QVERIFY(screen.model->bookFileBackupReady());
        QCOMPARE(screen.model->autoSync(), false);
        QCOMPARE(screen.model->bookFileBackup(), true);

        // Closing the page before the values arrive is harmless.
        Screen closed;
        closed.gateLoads = true;
        QCoro::Task<> pending = closed.model->loadNow();
        closed.model.reset();
        closed.loadGate.open(QStringLiteral("loaded"));
        QCoro::waitFor(std::move(pending));
    }

    void failedSaveMovesTheSwitchBack_data()
    {
        QTest::addColumn<bool>("bookFiles");
        QTest::newRow("自动同步") << false;
        QTest::newRow("备份书籍文件") << true;
    }
    void failedSaveMovesTheSwitchBack()
    {
        QFETCH(bool, bookFiles);
        Screen screen;
        QCoro::waitFor(screen.model->loadNow());
        screen.gateSaves = true;
        const auto value = [&] { return bookFiles ? screen.model->bookFileBackup() : screen.model->autoSync(); };
        const auto ready = [&] { return bookFiles ? screen.model->bookFileBackupReady() : screen.model->autoSyncReady(); };
        // The rows run in opposite directions: autoSync goes false, true, false and the backup
        // switch true, false, true.
        const bool before = value();
        QCoro::Task<> toggle = bookFiles ? screen.model->bookFileBackupTask(!before) : screen.model->autoSyncTask(!before);
        // The switch moves at once and waits, disabled, for the save.
        QCOMPARE(value(), !before);
        QVERIFY(!ready());
        screen.saveGate.open(QStringLiteral("fail"));
        QCoro::waitFor(std::move(toggle));
        QCOMPARE(value(), before);
        QVERIFY(ready());
        QCOMPARE(screen.messages(), QStringList{QStringLiteral("保存失败：磁盘已满")});
        QCOMPARE(screen.sweeps, 0);
    }

    void backupOnSweepsOnceAndOffSweepsNone()
    {
        Screen screen;
        // Set before loadNow(), so the switch is off when loaded and the first toggle really turns
        // it on.
        screen.backup = false;
        QCoro::waitFor(screen.model->loadNow());
        QCoro::waitFor(screen.model->bookFileBackupTask(true));
        QCOMPARE(screen.sweeps, 1);
        QCoro::waitFor(screen.model->bookFileBackupTask(false));
        // Both changes were saved, but only the one to true started a sweep, so the count stays at
        // 1.
        QCOMPARE(screen.saves, (QList<bool>{true, false}));
        QCOMPARE(screen.sweeps, 1);
        QVERIFY(screen.messages().isEmpty());
    }

    void globalSwitchMovesBackWhenItsSaveFails()
    {
        Screen screen;
        // The key is stored while the credential store still works; it has to be there before the
        // store starts failing.
        QCoro::waitFor(screen.settings.setAiConfig(QStringLiteral("sk-1"), {}, {}));
        // A locked keyring: the save that carries the AI key fails.
        screen.credentials.setFailing(true);
        // Connected before the setter, since the first notification can come during the call
        // itself.
        QSignalSpy changed(screen.model.get(), &SettingsScreenViewModel::settingsChanged);
        screen.model->setScrollReadingMode(true);
        // The setter returns no task to wait for, so the event loop runs until the failure message
        // turns up.
        QTRY_COMPARE(screen.messages().size(), 1);
        QVERIFY(screen.messages().first().startsWith(QStringLiteral("保存失败：")));
        QCOMPARE(screen.model->scrollReadingMode(), false);
        // At least one notification for the move and one for the way back; a page that missed the
        // second would keep showing the refused value.
        QVERIFY(changed.count() >= 2);
    }

    void aiStatusIgnoresBlanks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("status");
        // The status depends on the trimmed key: two blanks and a tab count as no key, while a key
        // with blanks around it counts as set.
        QTest::newRow("none") << QString() << QStringLiteral("未配置");
        QTest::newRow("blanks") << QStringLiteral("  \t") << QStringLiteral("未配置");
        QTest::newRow("key") << QStringLiteral(" sk-1 ") << QStringLiteral("已配置");
    }
    void aiStatusIgnoresBlanks()
    {
        QFETCH(QString, key);
        QFETCH(QString, status);
        Screen screen;
        QCoro::waitFor(screen.settings.setAiConfig(key, {}, {}));
        QCOMPARE(screen.model->aiStatus(), status);
    }

    void autoSyncKeepsTheOtherFieldsAndNoSecretInThePreferences()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("preferences.json"));
        morvik::Preferences preferences(path);
        morvik::MemoryCredentialStore secrets;
        ReaderSyncConfigStore store(preferences, secrets);

        // Nothing stored: the default setting with the chosen flag.
        QCoro::waitFor(saveAgentAutoSync(store, false));
        ReaderSyncConfig expected;
        expected.autoSync = false;
        QCOMPARE(QCoro::waitFor(store.load()), expected);

        ReaderSyncConfig stored;
        stored.url = QStringLiteral("https://dav.example.com/dav/");
        stored.username = QStringLiteral("reader");
        stored.password = QStringLiteral("secret-pw");
        stored.rootDir = QStringLiteral("Books");
        QCoro::waitFor(store.save(stored));
        QCoro::waitFor(saveAgentAutoSync(store, false));
        // Off and on again brings the flag back to the value in stored, so equality shows that
        // address, user name, password and folder came through both saves.
        QCoro::waitFor(saveAgentAutoSync(store, true));
        QCOMPARE(QCoro::waitFor(store.load()), stored);
        // The file is read directly below, so pending writes have to reach the disk first.
        QVERIFY(QCoro::waitFor(preferences.flush()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret-pw"));
        // The password has gone to the credential store under its own entry, which is where load()
        // gets it back from.
        QCOMPARE(secrets.values().value(ReaderSyncConfigStore::kPasswordKey), QStringLiteral("secret-pw"));
    }
};

WRENLY_TEST(SettingsScreenTest)
#include "settings_screen_test.moc"
