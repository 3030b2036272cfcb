// Runs the Qt Quick tests in this folder against the real QML modules, on the
// shell's test services (a real UI host, settings in a temporary folder).

#include "features/library/widgets/edit_book_sheet.h"
#include "shell_test_services.h"
#include "private_home.h"
#include "ui/app_fonts.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)

using namespace wren;

// What the QML tests drive in C++: an awaited edit sheet, the theme.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString editOutcome READ editOutcome NOTIFY editOutcomeChanged)

public:
    explicit TestSupport(ShellTestServices &services)
        : m_services(services)
    {
    }

    QString editOutcome() const { return m_editOutcome; }

    Q_INVOKABLE void setThemeDark(bool dark) { m_services.theme->setMode(dark ? ThemeMode::Dark : ThemeMode::Light); }

    // Awaits the edit sheet as a view model would; the outcome reads
    // "open", then "draft:<title>|<author>" or "none".
    Q_INVOKABLE void editBook(const QString &title, const QString &author)
    {
        setEditOutcome(QStringLiteral("open"));
        QCoro::connect(showEditBookSheet(*m_services.uiHost, title, author), this,
                       [this](const std::optional<BookMetadataDraft> &draft) {
                           setEditOutcome(draft ? QStringLiteral("draft:") + draft->title + QLatin1Char('|') + draft->author
                                                : QStringLiteral("none"));
                       });
    }

Q_SIGNALS:
    void editOutcomeChanged();

private:
    void setEditOutcome(const QString &outcome)
    {
        m_editOutcome = outcome;
        Q_EMIT editOutcomeChanged();
    }

    ShellTestServices &m_services;
    QString m_editOutcome;
};

class QuickTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        installAppFonts();
        m_services = std::make_unique<ShellTestServices>();
        m_support = std::make_unique<TestSupport>(*m_services);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), m_support.get());
    }

    void cleanupTestCase()
    {
        m_support.reset();
        m_services.reset();
        // Views the host still held end from the event loop; let their tasks finish while it runs.
        QCoreApplication::sendPostedEvents();
    }

private:
    std::unique_ptr<ShellTestServices> m_services;
    std::unique_ptr<TestSupport> m_support;
};

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/wrenly-test-XXXXXX"));
    wrenly::testing::usePrivateHome(home.path());
    QuickTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "reader_wren_ui_quick_tests", nullptr, &setup);
}

#include "quick_test_main.moc"
