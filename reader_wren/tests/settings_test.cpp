/*
 * Checks how settings are loaded, carried over from older layouts and saved, with the AI key kept
 * apart from the other values. The repository keeps most settings as one JSON text in the
 * preferences and the key in a credential store. Most tests write raw stored text, load it and
 * compare both the result and what is stored afterwards. The last one puts SettingsController on
 * top and holds its first load at a gate, so that a change and the load overlap.
 */
#include "test_registry.h"

#include "data_test_support.h"
#include "features/settings/services/settings_controller.h"

#include "platform/memory_credential_store.h"

#include <QCoro/QCoroSignal>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// Only a signal to wait on. It keeps no state, which is why the store below has isOpen beside it.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Holds credential reads until the gate opens, so a test can act while the load is in flight.
class GatedCredentialStore final : public morvik::CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Only reads that come before open() wait. Without the flag a later read would wait for a
        // signal that has already been sent.
        if (!isOpen) {
            co_await qCoro(&gate, &Gate::opened);
        }
        co_return co_await inner.read(key);
    }
    void open()
    {
        // Set before the signal: a resumed read may lead to another one during the emission, and
        // that one must find the gate open.
        isOpen = true;
        Q_EMIT gate.opened();
    }
    // Writes and removals go straight through, so the gate holds up loading alone.
    QCoro::Task<> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { return inner.remove(key); }

    morvik::MemoryCredentialStore inner;
    Gate gate;
    bool isOpen = false;
};

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row, and cleanup() after it, so
    // every case starts with an empty preferences file in a new folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences = std::make_unique<morvik::Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        m_repository = std::make_unique<SettingsRepository>(*m_preferences, m_credentials);
    }

    void cleanup()
    {
        // Reverse order of init(): the repository refers to the preferences, and the preferences'
        // file lies in the folder.
        m_repository.reset();
        m_preferences.reset();
        m_dir.reset();
        // The credential store is one object for the whole run. Its entries stay from test to
        // test; only the failure switch is put back here.
        m_credentials.setFailing(false);
    }

    void nothingStoredGivesDefaultsAndWritesNothing()
    {
        QCOMPARE(*runToEnd(m_repository->loadSettings()).value, AppSettings());
        // Loading defaults must not store them: the preferences still have no keys.
        QVERIFY(m_preferences->keys().isEmpty());
    }

    void legacyGridFlagIsSavedAtOnce()
    {
        // Only the old separate grid flag exists here. Loading takes its value and writes the full
        // JSON, defaults included, under the new key.
        QCoro::waitFor(m_preferences->setBool(SettingsRepository::kLegacyGridKey, false));
        QVERIFY(!runToEnd(m_repository->loadSettings()).value->isGridView);
        // Compared as text, so the order of the fields matters too. The list has no field for the
        // AI key.
        QCOMPARE(m_preferences->getString(SettingsRepository::kSettingsKey),
                 std::optional<QString>(QStringLiteral("{\"scrollReadingMode\":false,\"keepScreenAwake\":true,\"themeMode\":"
                                                       "\"system\",\"isGridView\":false,\"dailyGoalMinutes\":0,\"aiBaseUrl\":"
                                                       "\"https://api.deepseek.com/v1\",\"aiModel\":\"deepseek-flash\",\"aiQueryMode\":\"explain\"}")));
    }

    // Two degrees of leniency: an unknown name falls back for its own field, while a value of the
    // wrong type or broken JSON drops everything to the defaults.
    void storedValuesAreReadLeniently_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("goal");
        QTest::newRow("retired model") << R"({"aiModel":"deepseek-chat"})" << "deepseek-flash" << 0 << 0 << 0;
        QTest::newRow("other model") << R"({"aiModel":"qwen"})" << "qwen" << 0 << 0 << 0;
        QTest::newRow("unknown theme, explore") << R"({"themeMode":"sepia","aiQueryMode":"explore"})" << "deepseek-flash" << 0 << 1 << 0;
        // Mode names are matched by case: "EXPLORE" isn't "explore" and gives mode 0, while the
        // valid theme beside it is kept as 2.
        QTest::newRow("dark, odd mode") << R"({"themeMode":"dark","aiQueryMode":"EXPLORE"})" << "deepseek-flash" << 2 << 0 << 0;
        QTest::newRow("goal 30") << R"({"dailyGoalMinutes":30})" << "deepseek-flash" << 0 << 0 << 30;
        // The text "30" isn't a number, and the valid model "qwen" is lost along with it.
        QTest::newRow("goal as text: defaults") << R"({"dailyGoalMinutes":"30","aiModel":"qwen"})" << "deepseek-flash" << 0 << 0 << 0;
        QTest::newRow("not json: defaults") << "{oops" << "deepseek-flash" << 0 << 0 << 0;
    }

    void storedValuesAreReadLeniently()
    {
        QFETCH(QString, stored);
        QFETCH(QString, model);
        QFETCH(int, theme);
        QFETCH(int, mode);
        QFETCH(int, goal);
        QCoro::waitFor(m_preferences->setString(SettingsRepository::kSettingsKey, stored));
        const AppSettings settings = *runToEnd(m_repository->loadSettings()).value;
        QCOMPARE(settings.aiModel, model);
        QCOMPARE(int(settings.themeMode), theme);
        QCOMPARE(int(settings.aiQueryMode), mode);
        QCOMPARE(settings.dailyGoalMinutes, goal);
        // Reading doesn't repair: even a replaced model name or broken text stays stored as it
        // was.
        QCOMPARE(m_preferences->getString(SettingsRepository::kSettingsKey), std::optional<QString>(stored));
    }

    void keyFromAnEarlierInstallationMovesToTheCredentialStore()
    {
        QCoro::waitFor(m_preferences->setString(SettingsRepository::kSettingsKey, QStringLiteral(R"({"aiApiKey":"sk-1","isGridView":false})")));
        // With the store refusing writes, the key must still be usable and must stay in the JSON,
        // as that is its only copy.
        m_credentials.setFailing(true);
        QCOMPARE(runToEnd(m_repository->loadSettings()).value->aiApiKey, QStringLiteral("sk-1"));
        QVERIFY2(m_preferences->getString(SettingsRepository::kSettingsKey)->contains(QStringLiteral("sk-1")),
                 "the key stays in the JSON while the credential store refuses it");

        m_credentials.setFailing(false);
        // The next load tries the move again. Now the key goes to the credential store and its
        // field leaves the JSON, while the other settings stay.
        const AppSettings settings = *runToEnd(m_repository->loadSettings()).value;
        QCOMPARE(settings.aiApiKey, QStringLiteral("sk-1"));
        QVERIFY(!settings.isGridView);
        QVERIFY(!m_preferences->getString(SettingsRepository::kSettingsKey)->contains(QStringLiteral("aiApiKey")));
        QCOMPARE(m_credentials.values().value(SettingsRepository::kAiKeyEntry), QStringLiteral("sk-1"));
        // The JSON no longer has the key, so this load has to get it from the credential store.
        QCOMPARE(runToEnd(m_repository->loadSettings()).value->aiApiKey, QStringLiteral("sk-1"));
    }

    void savingWritesGridCopyAndKeepsTheKeyOutOfTheJson()
    {
        AppSettings settings;
        settings.aiApiKey = QStringLiteral("sk-2");
        settings.isGridView = false;
        QCOMPARE(errorOf(m_repository->saveSettings(settings)), QString());
        // The grid setting is written twice, in the JSON and under the old key, so the two have to
        // agree after a save.
        QCOMPARE(m_preferences->getBool(SettingsRepository::kLegacyGridKey), std::optional<bool>(false));
        QVERIFY(!m_preferences->getString(SettingsRepository::kSettingsKey)->contains(QStringLiteral("sk-2")));
        // An empty key removes the entry; it isn't stored as an empty text.
        settings.aiApiKey.clear();
        QCOMPARE(errorOf(m_repository->saveSettings(settings)), QString());
        QVERIFY(!m_credentials.values().contains(SettingsRepository::kAiKeyEntry));
    }

    // A setter used while the first load is still running must survive the load.
    void changeBeforeTheLoadFinishesIsKept()
    {
        QCoro::waitFor(m_preferences->setString(SettingsRepository::kSettingsKey, QStringLiteral(R"({"themeMode":"dark","dailyGoalMinutes":15})")));
        GatedCredentialStore credentials;
        SettingsRepository repository(*m_preferences, credentials);
        // The controller starts loading when it is built, and the gated store keeps that load from
        // finishing.
        SettingsController controller(repository);
        QVERIFY(!controller.isLoaded());
        int notifications = 0;
        connect(&controller, &SettingsController::settingsChanged, this, [&] { ++notifications; });

        // The new value shows and is announced at once, but the task can't finish until the gate
        // opens.
        auto saved = controller.setIsGridView(false);
        QVERIFY(!controller.state().isGridView);
        QCOMPARE(notifications, 1);
        credentials.open();
        QCOMPARE(errorOf(std::move(saved)), QString());

        QVERIFY(controller.isLoaded());
        QVERIFY(!controller.state().isGridView);
        // The load brings in the stored theme and goal while the changed grid flag wins over the
        // loaded one. Replacing the whole state with the loaded settings would undo the change.
        QCOMPARE(controller.state().themeMode, ThemeModePreference::dark);
        QCOMPARE(controller.state().dailyGoalMinutes, 15);
        // The saved text must hold the merged state. A save made from the defaults before the load
        // would have lost the dark theme and the 15 minutes.
        const AppSettings stored = *runToEnd(repository.loadSettings()).value;
        QCOMPARE(stored, controller.state());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    morvik::MemoryCredentialStore m_credentials;
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<SettingsRepository> m_repository;
};

WRENLY_TEST(SettingsTest)
#include "settings_test.moc"
