/*
 * Runs Qt Quick tests in a process prepared for them: runQuickTests passes a temporary folder to
 * usePrivateHome first, then gives Qt Quick Test a setup object whose slots the framework calls by
 * name. Services and support object are built once the application exists, shown to QML through
 * the engine's root context, and torn down after the tests.
 */
#include "quick_test_setup.h"

#include "private_home.h"
#include "ui/app_fonts.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

namespace {

class QuickTestSetup : public QObject
{
    Q_OBJECT

public:
    explicit QuickTestSetup(QuickTestSupportFactory makeSupport)
        : m_makeSupport(std::move(makeSupport))
    {
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        wren::installAppFonts();
        m_services = std::make_unique<ShellTestServices>();
        m_support = m_makeSupport(*m_services);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), m_support.get());
    }

    void cleanupTestCase()
    {
        // The support object was built from a reference to the services, so it has to go first;
        // otherwise it could outlive what it points to.
        m_support.reset();
        m_services.reset();
        // Views the host still held end from the event loop; let their tasks finish while it runs.
        QCoreApplication::sendPostedEvents();
    }

private:
    QuickTestSupportFactory m_makeSupport;
    std::unique_ptr<ShellTestServices> m_services;
    std::unique_ptr<QObject> m_support;
};

} // namespace

int runQuickTests(int argc, char **argv, const char *name, QuickTestSupportFactory makeSupport)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/wrenly-test-XXXXXX"));
    wrenly::testing::usePrivateHome(home.path());
    QuickTestSetup setup(std::move(makeSupport));
    return quick_test_main_with_setup(argc, argv, name, nullptr, &setup);
}

#include "quick_test_setup.moc"
