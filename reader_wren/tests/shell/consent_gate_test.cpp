/*
 * Walks the real QML root through the privacy consent gate. Before each test the services, the
 * account container, the changelog service and a recording exit callback are wired into one
 * KitScreens object, which is installed as the global instance before any view loads. The test
 * then follows one path: the page shows, the button is clicked, the shell appears, the flag is
 * stored, and a second view skips the page.
 */
#include "test_registry.h"

#include "shell_test_services.h"

#include "platform/fake_clock.h"
#include "platform/fake_platform.h"
#include "providers/provider_container.h"
#include "services/changelog_service.h"
#include "services/session_storage.h"
#include "ui/screens/kit_screens.h"
#include "ui/screens/privacy_consent_gate.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

using namespace wren;

// The real root, offscreen: before consent only the consent page exists;
// agreeing builds the shell.
class ConsentGateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellTestServices> m_services;
    morvik::FakeUrlLauncher m_urls;
    std::unique_ptr<morvik::ProviderContainer> m_kit;
    std::unique_ptr<morvik::ChangelogService> m_changelogs;
    std::unique_ptr<morvik::KitScreens> m_screens;
    // Exit codes passed to the exit callback. It records them and does not end the test process;
    // agreeing must leave the list empty.
    QList<int> m_exits;

    // Relies on init having installed the KitScreens instance, since the root is built during
    // setSource. The width of 1280 makes the expanded desktop shell the one to look for.
    std::unique_ptr<QQuickView> showRoot()
    {
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1280, 820);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
        view->show();
        return view;
    }

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<ShellTestServices>();
        morvik::MorvikAccountConfig config;
        // The app id and the privacy version both end up in the stored flag's key, here "1023" and
        // "v1". A flag saved under one version is therefore not found under the next.
        config.appId = QStringLiteral("1023");
        config.appName = QStringLiteral("Wrenly");
        config.privacyVersion = 1;
        m_kit = std::make_unique<morvik::ProviderContainer>(
            config, morvik::KitPlatform{*m_services->preferences, m_services->credentials, morvik::Clock::system(), {}});
        m_changelogs = std::make_unique<morvik::ChangelogService>(*m_services->preferences);
        morvik::KitScreens::Parts parts;
        parts.ui = m_services->uiHost.get();
        parts.kit = m_kit.get();
        parts.changelogs = m_changelogs.get();
        parts.urls = &m_urls;
        parts.exit = [this](int code) { m_exits.append(code); };
        m_screens = std::make_unique<morvik::KitScreens>(std::move(parts));
        // Installed last, when the parts are in place. The parts are plain pointers, so the
        // objects behind them must outlive m_screens.
        morvik::KitScreens::setInstance(m_screens.get());
    }

    void cleanup()
    {
        // The global pointer is cleared before its object dies. The screens then go before the kit
        // they point at, and the kit before the services whose preferences it was given.
        morvik::KitScreens::setInstance(nullptr);
        m_screens.reset();
        m_kit.reset();
        m_services.reset();
    }

    void shellIsBuiltOnlyAfterConsent()
    {
        auto view = showRoot();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QQuickItem *root = view->rootObject();
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("privacyConsentPage")));
        // Neither the account startup model nor the shell may exist yet, not even hidden, so
        // nothing they do can run before consent.
        QVERIFY(!root->findChild<QObject *>(QStringLiteral("accountStartupModel")));
        QVERIFY(!root->findChild<QQuickItem *>(QStringLiteral("desktopExpanded")));

        auto *agree = root->findChild<QQuickItem *>(QStringLiteral("consentAgreeButton"));
        QVERIFY(agree);
        // Clicks the button's centre in scene coordinates, so the press takes the same path as a
        // user's.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, agree->mapToScene(QPointF(agree->width() / 2, agree->height() / 2)).toPoint());
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("desktopExpanded")));
        QVERIFY(root->findChild<QObject *>(QStringLiteral("accountStartupModel")));
        QTRY_VERIFY(!root->findChild<QQuickItem *>(QStringLiteral("privacyConsentPage")));
        // The flag is written asynchronously, so it is read again until it is there.
        QTRY_VERIFY(QCoro::waitFor(m_kit->sessionStorage().getFlag(QStringLiteral("morvik_account_privacy_agreed_1023_v1"))));

        // The next start goes straight to the shell.
        view.reset();
        // The services and the kit are kept and just the view is new, so the stored flag is what
        // lets this start pass the gate.
        auto again = showRoot();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QTRY_VERIFY(again->rootObject()->findChild<QQuickItem *>(QStringLiteral("desktopExpanded")));
        QVERIFY(!again->rootObject()->findChild<QQuickItem *>(QStringLiteral("privacyConsentPage")));
        QVERIFY(m_exits.isEmpty());
    }
};

WRENLY_TEST(ConsentGateTest)
#include "consent_gate_test.moc"
