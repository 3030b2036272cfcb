#include "test_registry.h"

#include "runner.h"
#include "hand_off_frame.h"
#include "single_instance.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <memory>
#include <stdexcept>

using namespace wren::runner;

namespace {

int runClient(const QString &socket, const QStringList &arguments)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("instance-client"), socket} + arguments);
    // Blocks this process's event loop: the primary here cannot answer meanwhile.
    client.waitForFinished(30000);
    return client.exitCode();
}

} // namespace

// The process and its one instance, each case the fault it once had.
class RunnerHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Two instances on one data folder lost writes: a launch that finds the
    // running one stalled must give up, not take its socket and start.
    void stalledInstanceKeepsItsLockAndSocket()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("instance.sock"));
        SingleInstance primary(socket);
        QCOMPARE(primary.claim({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

        QCOMPARE(runClient(socket, {QStringLiteral("reader://a")}), 5);
        QVERIFY(QFile::exists(socket));
        QVERIFY(primary.isListening());

        // Answering again, it takes the next hand-off.
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("instance-client"), socket, QStringLiteral("reader://b")});
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 15000);
        QCOMPARE(client.exitCode(), 0);
        QTRY_VERIFY(!received.isEmpty());
        QCOMPARE(received.last().at(0).toStringList(), QStringList{QStringLiteral("reader://b")});
    }

    // A launch from a terminal with another runtime folder (su, ssh) or none
    // started a second Wrenly on the same data; closing both lost a book.
    void launchWithAnotherRuntimeFolderHandsOverToTheDataFoldersInstance()
    {
        QTemporaryDir runtimeA;
        QTemporaryDir runtimeB;
        QTemporaryDir data;
        const QString socketB = runtimeB.filePath(QStringLiteral("instance.sock"));
        const auto launch = [&](const QString &dataFolder, const QStringList &arguments) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("WRENLY_TEST_DATA_FOLDER"), dataFolder);
            process->setProcessEnvironment(env);
            process->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("instance-client"), socketB} + arguments);
            return process;
        };
        {
            SingleInstance primary(runtimeA.filePath(QStringLiteral("instance.sock")));
            primary.guardDataFolder(data.path());
            QCOMPARE(primary.claim({}), SingleInstance::Role::Primary);
            QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

            const auto second = launch(data.path(), {QStringLiteral("reader://b")});
            QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 15000);
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(received.size(), 1);
            QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("reader://b")});
            QVERIFY(!QFile::exists(socketB));

            // Other data is another instance's.
            QTemporaryDir otherData;
            const auto other = launch(otherData.path(), {});
            QTRY_COMPARE_WITH_TIMEOUT(other->state(), QProcess::NotRunning, 15000);
            QCOMPARE(other->exitCode(), 3);
        }
        // The lock went with its holder: no stale lock keeps the next launch out.
        const auto next = launch(data.path(), {});
        QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, 15000);
        QCOMPARE(next->exitCode(), 3);

        // A data folder that cannot be held ends the launch before anything starts.
        QFile notAFolder(data.filePath(QStringLiteral("file")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        RunnerOptions options;
        options.instanceSocket = runtimeA.filePath(QStringLiteral("instance.sock"));
        options.dataFolder = notAFolder.fileName();
        options.appEntry = [](wren::AppHost &, QStringList) -> QCoro::Task<bool> { co_return true; };
        QCOMPARE(runApplication({}, options), int(kExitStartFailed));
    }

    void oversizedHandOffIsRefusedAndSaysSo()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("instance.sock"));
        SingleInstance primary(socket);
        QCOMPARE(primary.claim({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::argumentsReceived);
        const QString huge(40000, QLatin1Char('x'));

        QCOMPARE(runClient(socket, {huge}), 4);
        QVERIFY(QFile::exists(socket));

        // A launch of an older build sends it anyway: the answer is a refusal, not silence.
        QLocalSocket raw;
        raw.connectToServer(socket);
        QVERIFY(raw.waitForConnected(2000));
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(HandOffFrame::kMaxPayloadBytes + 1);
        raw.write(frame + QByteArray(1024, 'x'));
        QTRY_VERIFY(raw.bytesAvailable() > 0);
        QCOMPARE(raw.read(1), QByteArray(1, '\x15'));
        QVERIFY(received.isEmpty());

        // In the runner a refused launch ends with its own code.
        RunnerOptions options;
        options.instanceSocket = socket;
        options.appEntry = [](wren::AppHost &, QStringList) -> QCoro::Task<bool> { co_return true; };
        QCOMPARE(runApplication({huge, huge}, options), int(kExitHandOffRefused));
    }

    // The desktop offers the app for its links and for EPUB and PDF files,
    // which it hands over as a list.
    void desktopEntryClaimsTheSchemeAndBooks()
    {
        QFile entry(QStringLiteral(WRENLY_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QStringList claims;
        QByteArray exec;
        for (const QByteArray &line : entry.readAll().split('\n')) {
            if (line.startsWith("MimeType=")) {
                claims = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
            if (line.startsWith("Exec=")) {
                exec = line;
            }
        }
        QCOMPARE(claims, (QStringList{QStringLiteral("x-scheme-handler/reader"), QStringLiteral("application/epub+zip"),
                                      QStringLiteral("application/pdf")}));
        QVERIFY(exec.endsWith(" %U"));
    }

    // The entry threw and the runner hung without a window, deaf to SIGTERM.
    void failingOrHangingStartUpEndsTheProcess()
    {
        QTemporaryDir dir;
        RunnerOptions options;
        options.instanceSocket = dir.filePath(QStringLiteral("instance.sock"));

        options.appEntry = [](wren::AppHost &, QStringList) -> QCoro::Task<bool> {
            throw std::runtime_error("data folder cannot be created");
            co_return true;
        };
        QCOMPARE(runApplication({}, options), int(kExitStartFailed));

        options.appEntry = [](wren::AppHost &, QStringList) -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            throw std::runtime_error("later");
        };
        QCOMPARE(runApplication({}, options), int(kExitStartFailed));
        QVERIFY(QGuiApplication::topLevelWindows().isEmpty() || !QGuiApplication::topLevelWindows().front()->isVisible());

        // The start-up hangs until the test lets it go, after the runner gave up on it, so its
        // task ends before the test does instead of staying suspended for good.
        QTimer release;
        release.setSingleShot(true);
        release.start(std::chrono::hours(1));
        bool released = false;
        options.appEntry = [&release, &released](wren::AppHost &, QStringList) -> QCoro::Task<bool> {
            co_await qCoro(release).waitForTimeout();
            released = true;
            co_return true;
        };
        QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        QCOMPARE(runApplication({}, options), int(kExitStartFailed));
        QVERIFY(!released);
        release.start(0);
        QTRY_VERIFY(released);
    }
};

WRENLY_TEST(RunnerHardeningTest)
#include "runner_hardening_test.moc"
