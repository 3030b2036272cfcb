#include "test_registry.h"

#include "app_startup.h"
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
    QTimer::singleShot(0, [] { throw std::runtime_error("slot failed"); });
    return app.exec();
}
WRENLY_TEST_HELPER("uncaught-error", uncaughtErrorMain)

QByteArray logsUnder(const QString &folder)
{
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
        const auto started = wrenly::testing::settle(inAppErrorZone([]() -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw std::runtime_error("data folder cannot be created");
        }));
        QVERIFY(started.ok());
        QCOMPARE(*started.value, false);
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
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QByteArray log = logsUnder(dir.path());
        QVERIFY2(log.contains(R"("tag":"ReaderWren","message":"uncaught async error")"), log.constData());
        QVERIFY(log.contains("slot failed"));
    }
};

WRENLY_TEST(StartupHardeningTest)
#include "startup_hardening_test.moc"
