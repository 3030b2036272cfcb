#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// Runs the real program (on the virtual X server) in a sandboxed home: one instance, a second launch with
// a deep link, then a polite termination.
class RunnerProcessTest : public QObject
{
    Q_OBJECT

    QProcessEnvironment sandbox(const QTemporaryDir &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), path);
        }
        env.insert(QStringLiteral("HOME"), home.path());
        // A real window on the test's virtual X server; without one, offscreen.
        if (!env.contains(QStringLiteral("DISPLAY"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    QByteArray allLogText(const QTemporaryDir &home)
    {
        QByteArray text;
        QDirIterator it(home.filePath(QStringLiteral("xdg_data_home")), {QStringLiteral("*.jsonl")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            text += file.readAll();
        }
        return text;
    }

private Q_SLOTS:
    void secondLaunchDeliversTheLinkAndTheTicketStaysOutOfTheLog()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = sandbox(home);
        const QString socket = home.filePath(QStringLiteral("xdg_runtime_dir/wrenly-instance.sock"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(WRENLY_RUNNER_PATH), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(WRENLY_RUNNER_PATH), {QStringLiteral("reader://oauth?ticket=abc")});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        QTRY_VERIFY_WITH_TIMEOUT(allLogText(home).contains("deep link received: reader://oauth"), 20000);
        QVERIFY(allLogText(home).contains(R"("op":"desktop_window_ready","input":{"width":1280,"height":820})"));

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        const QByteArray log = allLogText(home);
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains("abc"), "the ticket reached the log");
    }
};

WRENLY_TEST(RunnerProcessTest)
#include "runner_process_test.moc"
