/*
 * Checks the account facade in two states: before a launch, and through a full launch whose start
 * hook throws. The launch test hands runMorvikApp a host built on the fixture's preferences,
 * credentials and clock, and then reads the order of events back from the log messages the fixture
 * captured. The facade is global state that both tests share, so the cleanup after a test resets
 * it before the fixture goes.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "morvik_account.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>

#include <stdexcept>

using namespace morvik;

namespace {

const QString kTag = QStringLiteral("StartupTest");

class ThrowingHooks : public MorvikLifecycle
{
public:
    QCoro::Task<> onAppStart() override
    {
        // The co_return below makes this a coroutine, so the exception is stored in the returned
        // task and comes out where that task is awaited, not at the call itself.
        throw std::runtime_error("crash marker unreadable");
        co_return;
    }
    QCoro::Task<> onHomeReady() override
    {
        UnifiedLog::info(kTag, QStringLiteral("home ready"));
        co_return;
    }
};

// Turns the restore step into a log line, which gives the test a mark to place in the launch
// order.
class RecordingCloudConfigSync : public CloudConfigSync
{
public:
    using CloudConfigSync::CloudConfigSync;
    QCoro::Task<> restoreCachedCredential() override
    {
        UnifiedLog::info(kTag, QStringLiteral("credential restored"));
        co_return;
    }
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;

private Q_SLOTS:
    // Qt accepts the graphics API only before the first window is created. Software rendering lets
    // frames be drawn without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void init() { f = std::make_unique<kittest::KitFixture>(); }
    void cleanup()
    {
        // The launch received raw pointers into the fixture, so the facade is reset while those
        // objects still exist.
        MorvikAccount::reset();
        f.reset();
    }

    void facadeBeforeTheLaunch()
    {
        QVERIFY(!MorvikAccount::isLaunched());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, MorvikAccount::config());
        QVERIFY(!QCoro::waitFor(MorvikAccount::currentCredential()));
        QCoro::waitFor(MorvikAccount::clearCloudCredential());
        QVERIFY(!QCoro::waitFor(MorvikAccount::saveCloudCredential(CloudCredential{})));
        // The read and the clear above pass silently; the refused save is the one call that leaves
        // a message.
        QCOMPARE(f->logMessages(QStringLiteral("MorvikAccount")),
                 QStringList{QStringLiteral("saveCloudCredential skipped: SDK not launched")});
    }

    void throwingStartHookStillReachesTheFirstFrame()
    {
        const QString qml = f->root.filePath(QStringLiteral("Root.qml"));
        QFile file(qml);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Morvik.Account\nRectangle { width: 120; height: 80; "
                   "color: MorvikSession.loggedIn ? \"green\" : \"gray\" }\n");
        file.close();

        QQmlEngine engine;
        QQuickView view(&engine, nullptr);
        MorvikAppHost host;
        host.engine = &engine;
        host.window = &view;
        host.preferences = f->preferences.get();
        host.credentials = &f->credentials;
        host.clock = &f->clock;
        host.showRoot = [&] {
            view.setSource(QUrl::fromLocalFile(qml));
            view.show();
            // False when the QML does not load, for instance because Morvik.Account cannot be
            // imported.
            return view.status() == QQuickView::Ready;
        };
        host.makeCloudConfigSync = [](const MorvikAccountConfig &config, MorvikLifecycle &hooks, ProviderContainer &kit) {
            return std::make_unique<RecordingCloudConfigSync>(config, hooks, kit);
        };
        ThrowingHooks hooks;
        // Created before the launch so that an early frame is counted too.
        QSignalSpy frames(&view, &QQuickWindow::frameSwapped);

        const auto launched = kittest::settle(runMorvikApp(host, f->config, hooks));
        QVERIFY(launched.ok());
        QVERIFY(*launched.value);
        QCOMPARE(MorvikAccount::config().appId, QStringLiteral("1023"));
        QVERIFY(MorvikAccount::container());
        QTRY_VERIFY(frames.count() > 0);
        // The home hook and the credential restore may still be running when the launch has
        // settled, so wait for both lines before reading the order.
        QTRY_VERIFY(f->logMessages(kTag).size() == 2);

        QStringList order;
        for (const QString &message : f->logMessages()) {
            if (message.startsWith(QLatin1String("bootstrap")) || message.contains(QLatin1String("hook error"))
                || message == QLatin1String("home ready") || message == QLatin1String("credential restored")) {
                order.append(message);
            }
        }
        QCOMPARE(order, (QStringList{QStringLiteral("bootstrap: appId=1023, account=on"),
                                     QStringLiteral("onAppStart hook error"), QStringLiteral("home ready"),
                                     QStringLiteral("credential restored")}));
        QVERIFY(f->logText().contains(QStringLiteral("crash marker unreadable")));
    }
};

WRENLY_TEST(StartupTest)
#include "startup_test.moc"
