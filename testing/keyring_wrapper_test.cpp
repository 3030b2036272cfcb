#include "test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

// The keyring wrapper's private folder, each case the fault it once had.
class KeyringWrapperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A desktop portal started on the private bus mounted its document store
    // at runtime/doc; removing the folder then failed and so did every test
    // run through the wrapper. The real portal is used where it is installed,
    // a mount of the same place otherwise.
    void folderGoesEvenWithAPortalMountInside()
    {
        for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP("the wrapper needs dbus-run-session and gnome-keyring-daemon");
            }
        }
        const QString mountDocuments = QStringLiteral(R"(
            doc="$XDG_RUNTIME_DIR/doc"
            mkdir -p "$doc"
            mounted() { awk -v at="$doc" '$2 == at { found = 1 } END { exit !found }' /proc/self/mounts; }
            if [ -x /usr/libexec/xdg-document-portal ] && [ -r /dev/fuse ]; then
              /usr/libexec/xdg-document-portal >/dev/null 2>&1 &
              for _ in $(seq 100); do mounted && break; sleep 0.1; done
            fi
            mounted || mount -t tmpfs wrenly-doc "$doc" 2>/dev/null || { echo no-mount; exit 0; }
            mounted && echo "$HOME"
        )");
        QProcess wrapper;
        wrapper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wrapper.start(QStringLiteral("bash"), {QStringLiteral(WRENLY_KEYRING_WRAPPER), QStringLiteral("bash"), QStringLiteral("-c"), mountDocuments});
        QVERIFY(wrapper.waitForFinished(60000));
        const QString home = QString::fromUtf8(wrapper.readAllStandardOutput()).trimmed();
        if (home == QStringLiteral("no-mount")) {
            QSKIP("neither a document portal nor the right to mount here");
        }
        QCOMPARE(wrapper.exitCode(), 0);
        QVERIFY(home.endsWith(QStringLiteral("/home")));
        const QString root = QFileInfo(home).absolutePath();
        QVERIFY2(!QFileInfo::exists(root), qPrintable(root));
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        QVERIFY(mounts.open(QIODevice::ReadOnly));
        QVERIFY(!mounts.readAll().contains(root.toUtf8()));
    }
};

WRENLY_TEST(KeyringWrapperTest)
#include "keyring_wrapper_test.moc"
