/*
 * Checks how the app starts up under bad conditions: an absent build number, an error thrown
 * during or after start-up, and plain-text secrets in the preferences file. Results are mostly
 * judged from what reaches the disk, by reading log and preferences files back from a temporary
 * folder. An error that escapes the event loop ends its process, so that case runs in a helper:
 * the test starts its own executable again, with the helper's name and a folder as arguments.
 */
#include "test_registry.h"

#include "app_services.h"
#include "app_startup.h"
#include "cloud/secure_credential_store.h"
#include "features/agent/reader_sync_config.h"
#include "platform/fake_clock.h"
#include "platform/memory_credential_store.h"
#include "services/session_storage.h"
#include "log/unified_log.h"
#include "task_outcome.h"

#include <QCoro/QCoroTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

using namespace wren;

namespace {

// Logs into argv[2], installs the app's error zone, then lets an error escape
// from the event loop as a careless slot would.
int uncaughtErrorMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(QString::fromUtf8(argv[2])));
    QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7")));
    installAppErrorZone();
    // A zero timer fires once exec() is running, so the throw comes out of event dispatch and not
    // out of this function's own body.
    QTimer::singleShot(0, [] { throw std::runtime_error("slot failed"); });
    return app.exec();
}
WRENLY_TEST_HELPER("uncaught-error", uncaughtErrorMain)

QByteArray logsUnder(const QString &folder)
{
    // Joins the contents of the .jsonl files at every depth below the folder. The directory
    // iterator promises no order, so callers can search the text but not rely on which file comes
    // first.
    QByteArray text;
    QDirIterator it(folder, {QStringLiteral("*.jsonl")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        text += file.readAll();
    }
    return text;
}

} // namespace

// Start-up faults of the app, each the fault it once had.
class StartupHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingBuildNumberIsOne()
    {
        QCOMPARE(buildNumberOf(morvik::PackageInfo{}), 1);
        QCOMPARE(buildNumberOf(morvik::PackageInfo{.buildNumber = QStringLiteral("37")}), 37);
    }

    void startUpThatThrowsIsLoggedUnderTheAppsTag()
    {
        QTemporaryDir dir;
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(dir.path()));
        QCoro::waitFor(morvik::UnifiedLog::init(QStringLiteral("0.3.7")));
        // The sleep suspends the coroutine first, so the error arises after a resume from the
        // event loop and not in the initial call. The zone turns it into a normal result of false,
        // which is why the outcome is ok although the body threw.
        const auto started = wrenly::testing::settle(inAppErrorZone([]() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw std::runtime_error("data folder cannot be created");
        }));
        QVERIFY(started.ok());
        QCOMPARE(*started.value, false);
        // Log entries may still be waiting to be written; the files are read after a flush of up
        // to 2000 ms.
        morvik::UnifiedLog::flushBlocking(2000);
        const QByteArray log = logsUnder(dir.path());
        QVERIFY2(log.contains(R"("tag":"ReaderWren","message":"uncaught async error")"), log.constData());
        QVERIFY(log.contains("data folder cannot be created"));
        morvik::UnifiedLog::configure(morvik::DataFolders());
    }

    void laterUncaughtErrorIsLoggedUnderTheAppsTag()
    {
        QTemporaryDir dir;
        QProcess helper;
        helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("uncaught-error"), dir.path()});
        QVERIFY(helper.waitForFinished(30000));
        // Logging the error must not swallow it: the helper still has to die abnormally, with the
        // entry already on disk for this process to read.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QByteArray log = logsUnder(dir.path());
        QVERIFY2(log.contains(R"("tag":"ReaderWren","message":"uncaught async error")"), log.constData());
        QVERIFY(log.contains("slot failed"));
    }

    // Secrets an earlier installation left in the preferences (WebDAV
    // password, session token, AI key) leave the file, in the form each owner
    // reads back from the credential store; without a store they are cleared
    // all the same and named for the message that asks for them again.
    void secretsLeftInThePreferencesLeaveTheFile_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::newRow("credential store") << true;
        QTest::newRow("no Secret Service") << false;
    }

    void secretsLeftInThePreferencesLeaveTheFile()
    {
        QFETCH(bool, storeWorks);
        QTemporaryDir dir;
        const morvik::DataFolders folders = morvik::DataFolders::underRoot(dir.path());
        QVERIFY(folders.ensureAppSupport());
        const QString appId = QStringLiteral("1023");
        morvik::AccountSession session;
        session.userid = QStringLiteral("u1");
        // Each seeded secret carries the marker 明文, so a single search of the file shows whether
        // one of the four stayed behind.
        session.token = QStringLiteral("tok-明文");
        {
            morvik::Preferences seeded(AppServices::preferencesPath(folders));
            QCoro::waitFor(seeded.setString(QLatin1String(morvik::SessionStorage::kSessionKey), QString::fromUtf8(morvik::dumpJson(session.toJson()))));
            QCoro::waitFor(seeded.setString(morvik::CloudCredentialKeys::credential(appId),
                                            QStringLiteral("{\"type\":\"webdav\",\"serverUrl\":\"https://dav\",\"username\":\"me\",\"password\":\"dav-明文\"}")));
            QCoro::waitFor(seeded.setString(ReaderSyncConfigStore::kConfigKey,
                                            QStringLiteral("{\"url\":\"https://dav\",\"username\":\"me\",\"password\":\"agent-明文\"}")));
            QCoro::waitFor(seeded.setString(SettingsRepository::kSettingsKey, QStringLiteral("{\"aiModel\":\"m\",\"aiApiKey\":\"sk-明文\"}")));
        }
        morvik::MemoryCredentialStore store;
        store.setFailing(!storeWorks);

        const QStringList cleared = QCoro::waitFor(AppServices::takePlainSecrets(folders, store, appId));
        QFile file(AppServices::preferencesPath(folders));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains("明文"), text.constData());
        if (!storeWorks) {
            // The lists are compared in order, and the expected order is not the seeding order:
            // the cloud credential comes before the agent's WebDAV password, then the session
            // token and the AI key.
            QCOMPARE(cleared, (QStringList{QStringLiteral("云盘密码或密钥"), QStringLiteral("WebDAV 密码"), QStringLiteral("登录凭证"),
                                           QStringLiteral("AI 密钥")}));
            return;
        }
        QCOMPARE(cleared, QStringList());
        // A new Preferences object reads the file as it was left, so nothing cached while seeding
        // can answer for the owners below.
        morvik::Preferences preferences(AppServices::preferencesPath(folders));
        morvik::FakeClock clock;
        QCOMPARE(QCoro::waitFor(morvik::SessionStorage(preferences, store, clock, appId).getSession())->token, session.token);
        morvik::SecureCredentialStore cloud(preferences, store);
        QVERIFY(QCoro::waitFor(cloud.read(morvik::CloudCredentialKeys::credential(appId)))->contains(QStringLiteral("dav-明文")));
        QCOMPARE(QCoro::waitFor(ReaderSyncConfigStore(preferences, store).load()).password, QStringLiteral("agent-明文"));
        QCOMPARE(QCoro::waitFor(SettingsRepository(preferences, store).loadSettings()).aiApiKey, QStringLiteral("sk-明文"));
    }
};

WRENLY_TEST(StartupHardeningTest)
#include "startup_hardening_test.moc"
