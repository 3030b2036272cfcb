/*
 * Drives the built program from outside, through its environment, command line, exit codes,
 * signals and log files. Each case makes a temporary home and points the XDG folders into it. It
 * starts a first launch and waits for that launch's socket file, then either sends it links
 * through later launches or inspects the files it writes. What happens inside the program is read
 * from its .jsonl logs, which are polled because another process writes them. Each case ends the
 * first launch with SIGTERM, and the checks after that see what shutdown itself wrote.
 */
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
        // Starts from the test's own environment, so a DISPLAY set there carries over and decides
        // the platform below.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            // The folder is the variable's name in lower case: XDG_RUNTIME_DIR becomes
            // <home>/xdg_runtime_dir. The helpers and cases spell these folder names out, so a
            // change here must be made there too.
            const QString path = home.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            // Owner-only access, which the XDG rules demand of a runtime folder. Only this
            // folder's own mode changes, not that of anything already inside it.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), path);
        }
        env.insert(QStringLiteral("HOME"), home.path());
        // A real window on the test's virtual X server; without one, offscreen.
        if (!env.contains(QStringLiteral("DISPLAY"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        // Without this address the program is not pointed at the session bus of whoever runs the
        // tests.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // Reads the logs afresh on each call, so it can be polled. Files are joined in the order the
    // iterator finds them, not by time: search the result for text or count matches, but do not
    // infer an order of events.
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

    // Starts the first launch in the sandbox in `home` and waits until it listens.
    bool startAndListen(QProcess &first, const QTemporaryDir &home)
    {
        first.setProcessEnvironment(sandbox(home));
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(WRENLY_RUNNER_PATH), {});
        // A started process may not be listening yet, so the socket file is the sign to go on.
        // qWaitFor gives up after 60 seconds and returns false, which the callers turn into a
        // failure.
        return first.waitForStarted()
            && QTest::qWaitFor([&] { return QFile::exists(home.filePath(QStringLiteral("xdg_runtime_dir/wrenly-instance.sock"))); }, 60000);
    }

    // A later launch with `link`, which must hand it over and end.
    static void handOver(const QProcessEnvironment &env, const QString &link)
    {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(WRENLY_RUNNER_PATH), {link});
        // Blocking here is fine because the launch that must answer is another process and does
        // not need this one's event loop. A failed check returns from this helper alone; the
        // calling case carries on with the failure recorded.
        QVERIFY(second.waitForFinished(30000));
        // Checked before the code, since an exit code means something only after a normal exit.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // A process that SIGTERM kills outright is reported as CrashExit, so a pass means the program
    // caught the signal and left by itself with code 0.
    static void terminate(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private Q_SLOTS:
    // A launch from a terminal with another runtime folder (su, ssh), or with
    // none, started a second Wrenly on the same data: it must hand over.
    void launchWithAnotherOrNoRuntimeFolderHandsOver()
    {
        // Declared before the processes and so destroyed after them: if a check fails, a QProcess
        // still running is killed before its home is removed.
        QTemporaryDir home;
        const QProcessEnvironment env = sandbox(home);
        QProcess first;
        QVERIFY(startAndListen(first, home));
        // A busy start-up may answer later than a launch waits: the hand-offs come once the window is up.
        QTRY_VERIFY_WITH_TIMEOUT(allLogText(home).contains("desktop_window_ready"), 60000);

        const QString otherRuntime = home.filePath(QStringLiteral("other_runtime"));
        QVERIFY(QDir().mkpath(otherRuntime));
        QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The empty string stands for no runtime folder. The variable is then removed rather than
        // set to an empty value.
        for (const QString &runtime : {otherRuntime, QString()}) {
            QProcessEnvironment terminal = env;
            if (runtime.isEmpty()) {
                terminal.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            } else {
                terminal.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            }
            handOver(terminal, QStringLiteral("reader://oauth?ticket=t"));
        }
        // A launch that had become an instance of its own would have left its socket in this
        // folder.
        QVERIFY(!QFile::exists(otherRuntime + QStringLiteral("/wrenly-instance.sock")));
        // Two, one for each pass of the loop. The wait is needed because a launch may end before
        // the first one's log line can be read.
        QTRY_COMPARE_WITH_TIMEOUT(allLogText(home).count("deep link received: reader://oauth"), 2, 20000);
        QCOMPARE(first.state(), QProcess::Running);
        terminate(first);
    }

    // Books, database, book list, preferences, logs and caches were readable
    // by every user of the machine, and stayed so.
    void dataFoldersAreTheUsersAlone()
    {
        QTemporaryDir home;
        // What an earlier version left.
        const QString support = home.filePath(QStringLiteral("xdg_data_home/Wrenly"));
        // Made before the first launch. The sandbox later tightens xdg_data_home itself but not
        // what lies below it, so these open modes are still there when the program starts.
        const QString loose = support + QStringLiteral("/WrenBook/covers");
        QVERIFY(QDir().mkpath(loose));
        QFile old(loose + QStringLiteral("/1.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(old.fileName(), everyone));
        // The folder also gets execute bits, making it 0755 where the file is 0644.
        QVERIFY(QFile::setPermissions(loose, everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));

        QProcess first;
        QVERIFY(startAndListen(first, home));
        QTRY_VERIFY_WITH_TIMEOUT(allLogText(home).contains("desktop_window_ready"), 60000);
        const auto loosened = [&] {
            QStringList found;
            for (const QString &root : {support, home.filePath(QStringLiteral("xdg_cache_home/Wrenly"))}) {
                // Hidden and System bring in dot files and special files, which a plain listing
                // would leave out.
                QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QFileInfo info(it.next());
                    const bool plain = info.isDir() || info.isFile();
                    const int mode = int(QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther | QFileDevice::ExeOther);
                    // A 0644 file is reported for its group and other read bits; a 0600 file is
                    // not. Links are skipped because permissions() describes their target, and
                    // sockets or pipes because they are neither file nor folder.
                    if (!info.isSymLink() && plain && (int(info.permissions()) & mode)) {
                        found.append(info.absoluteFilePath());
                    }
                }
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(loosened(), QStringList(), 20000);
        // These two files show that the program really wrote its data, so an empty list above does
        // not merely mean there was nothing to find.
        QVERIFY(QFileInfo::exists(support + QStringLiteral("/preferences.json")));
        QVERIFY(QFileInfo::exists(support + QStringLiteral("/WrenBook/reader.sqlite")));
        terminate(first);
        // Looks again after the exit, to include files written or replaced during shutdown.
        QCOMPARE(loosened(), QStringList());
    }

    void secondLaunchDeliversTheLinkAndTheTicketStaysOutOfTheLog()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = sandbox(home);

        QProcess first;
        QVERIFY(startAndListen(first, home));
        // Sent as soon as the socket file exists, without waiting for the window as the other
        // cases do.
        handOver(env, QStringLiteral("reader://oauth?ticket=abc"));
        QCOMPARE(first.state(), QProcess::Running);

        QTRY_VERIFY_WITH_TIMEOUT(allLogText(home).contains("deep link received: reader://oauth"), 20000);
        // Checked once, without a wait: the window's entry must already be in the log when the
        // link's line is. The text is matched literally, so key order and spacing count.
        QVERIFY(allLogText(home).contains(R"("op":"desktop_window_ready","input":{"width":1280,"height":820})"));
        terminate(first);

        // Read after the exit, so lines written while closing are searched for the ticket as well.
        const QByteArray log = allLogText(home);
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains("abc"), "the ticket reached the log");
    }
};

WRENLY_TEST(RunnerProcessTest)
#include "runner_process_test.moc"
