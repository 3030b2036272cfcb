/*
 * Tests argument decoding, the hand-over between instances and the exit codes of the runner. Where
 * a second process is needed, the test program starts itself again with "instance-client", and
 * that helper reports the outcome of its claim as an exit code. When the primary lives in the test
 * process, the test must keep its event loop turning while the client runs, or the client gets no
 * answer. The exit code cases call runApplication in this process and swap the app entry between
 * runs.
 */
#include "test_registry.h"

#include "launch_arguments.h"
#include "runner.h"
#include "single_instance.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

using namespace wren::runner;

namespace {

// A second process claims the instance socket given as argv[2] (and, when
// WRENLY_TEST_DATA_FOLDER names one, that data folder) and forwards the rest
// of its arguments: exit 0 when it found a primary, 3 when it became one, 4
// when its hand-off was refused and 5 when the running one did not answer.
int instanceClientMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments;
    // argv[1] is the helper's name and argv[2] the socket, so the arguments to forward start at 3.
    for (int i = 3; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }
    SingleInstance instance(QString::fromUtf8(argv[2]), std::chrono::seconds(2));
    if (const QString folder = qEnvironmentVariable("WRENLY_TEST_DATA_FOLDER"); !folder.isEmpty()) {
        // Has to come before claim(), whose result also covers a data folder that cannot be used.
        instance.guardDataFolder(folder);
    }
    switch (instance.claim(arguments)) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Primary:
        return 3;
    case SingleInstance::Role::Refused:
        return 4;
    // Both end in 5, so a caller cannot tell them apart by the exit code.
    case SingleInstance::Role::Unavailable:
    case SingleInstance::Role::DataFolderUnusable:
        break;
    }
    return 5;
}
WRENLY_TEST_HELPER("instance-client", instanceClientMain)

QString writeQml(const QTemporaryDir &dir, const QByteArray &text)
{
    // The local QFile is closed on return, which flushes the text before the caller loads it. A
    // second call with the same folder overwrites Root.qml.
    QFile file(dir.filePath(QStringLiteral("Root.qml")));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}

} // namespace

class RunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void argumentsAreDecodedAsUtf8OrDropped()
    {
        QByteArray program("reader_wren");
        QByteArray link("reader://oauth?ticket=abc");
        QByteArray chinese("/书/菜根谭.epub");
        QByteArray broken("bad\xed\xa0\x80tail"); // an encoded lone surrogate is not UTF-8
        // argv needs writable char pointers, hence the QByteArray buffers instead of literals.
        char *argv[] = {program.data(), link.data(), chinese.data(), broken.data(), nullptr};
        // Four arguments give three results: the program name is left out, and the broken one
        // becomes an empty string that keeps its place. The two bytes-for-bytes valid ones come
        // back unchanged, the Chinese path included.
        QCOMPARE(launchArguments(4, argv),
                 (QStringList{QStringLiteral("reader://oauth?ticket=abc"), QStringLiteral("/书/菜根谭.epub"), QString()}));
        QCOMPARE(launchArguments(1, argv), QStringList());
    }

    void secondLaunchHandsItsArgumentsToTheFirst()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("instance.sock"));
        SingleInstance primary(socket);
        QCOMPARE(primary.claim({}), SingleInstance::Role::Primary);
        QVERIFY(primary.isListening());
        QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

        QProcess second;
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("instance-client"), socket, QStringLiteral("reader://oauth?ticket=abc")});
        // Waits with the event loop running, because the primary that must answer is in this
        // process. waitForFinished() would block it and leave the client without a reply.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
        QCOMPARE(second.exitCode(), 0);
        // Not retried: by the time the client is seen to have ended, its arguments must have been
        // delivered, and just once.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("reader://oauth?ticket=abc")});
    }

    void staleSocketIsTakenOver()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("instance.sock"));
        {
            // The inner scope destroys this instance, so nobody serves the path when the next
            // launch tries it.
            SingleInstance crashed(socket);
            QCOMPARE(crashed.claim({}), SingleInstance::Role::Primary);
        }
        QFile leftover(socket); // a crash leaves the socket file behind
        leftover.open(QIODevice::WriteOnly);
        leftover.close();
        QProcess launch;
        launch.start(QCoreApplication::applicationFilePath(), {QStringLiteral("instance-client"), socket});
        // Blocking is harmless here, as no instance in this process has to answer.
        QVERIFY(launch.waitForFinished(15000));
        // 3 means the launch became the primary in spite of the file in its way.
        QCOMPARE(launch.exitCode(), 3);
    }

    void exitCodes()
    {
        QTemporaryDir dir;
        RunnerOptions options;
        options.instanceSocket = dir.filePath(QStringLiteral("instance.sock"));

        // An entry that returns false without ever suspending is the simplest failed start.
        options.appEntry = [](wren::AppHost &, QStringList) -> QCoro::Task<bool> { co_return false; };
        QCOMPARE(runApplication({}, options), 1);

        options.appEntry = [](wren::AppHost &host, QStringList) -> QCoro::Task<bool> {
            co_return host.setRoot(QUrl(QStringLiteral("qrc:/no/such/Root.qml")));
        };
        QCOMPARE(runApplication({}, options), 1);

        // A root that fails only after the start-up work had to wait.
        options.appEntry = [](wren::AppHost &host, QStringList) -> QCoro::Task<bool> {
            // The suspension makes the failure arrive from the event loop instead of during the
            // first call of the entry.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return host.setRoot(QUrl(QStringLiteral("qrc:/no/such/Root.qml")));
        };
        QCOMPARE(runApplication({}, options), 1);

        // A plain Rectangle sets no title or window size, so the values compared below come from
        // the runner.
        const QString root = writeQml(dir, "import QtQuick\nRectangle { color: \"white\" }\n");
        QStringList seenArguments;
        options.appEntry = [&](wren::AppHost &host, QStringList arguments) -> QCoro::Task<bool> {
            seenArguments = arguments;
            co_return host.setRoot(QUrl::fromLocalFile(root));
        };
        QString title;
        QSize size;
        // Queued before runApplication blocks, so it fires from the loop running inside that call.
        // Title and size are copied out first because the window need not outlive the run; closing
        // it is what lets the call return 0.
        QTimer::singleShot(0, [&] {
            QQuickWindow *window = qobject_cast<QQuickWindow *>(QGuiApplication::topLevelWindows().value(0));
            QVERIFY(window);
            title = window->title();
            size = window->size();
            window->close();
        });
        QCOMPARE(runApplication({QStringLiteral("--x")}, options), 0);
        QCOMPARE(title, QStringLiteral("Wrenly"));
        QCOMPARE(size, QSize(1280, 820));
        QCOMPARE(seenArguments, QStringList{QStringLiteral("--x")});
    }
};

WRENLY_TEST(RunnerTest)
#include "runner_test.moc"
