/*
 * Drives the shared MorvikBrowser with a launcher that the test owns and checks both what reached
 * the launcher and what was logged. Each case makes a fixture, installs its launcher, opens one
 * link and takes the launcher out again before it checks anything. The log is read through the
 * fixture, so the fixture has to live until the last check.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "platform/fake_platform.h"
#include "ui/browser/morvik_browser.h"

using namespace morvik;

namespace {

// Fails every launch, as a desktop without a browser does.
class FailingUrlLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &) override { return false; }
};

} // namespace

class MorvikBrowserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty second column means that the link must be refused; otherwise it holds the URL the
    // launcher must receive.
    void onlyWebAndMailLinksLeaveTheApp_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https, trimmed") << QStringLiteral("  https://example.com/agreement \n")
                                        << QStringLiteral("https://example.com/agreement");
        QTest::newRow("http") << QStringLiteral("http://example.com") << QStringLiteral("http://example.com");
        QTest::newRow("mail") << QStringLiteral("mailto:help@example.com") << QStringLiteral("mailto:help@example.com");
        // QUrl lower-cases a scheme while parsing, so the launcher gets https even though the log
        // keeps the typed capitals.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.com") << QStringLiteral("https://example.com");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::newRow("app scheme") << QStringLiteral("reader://oauth?ticket=1") << QString();
        QTest::newRow("custom handler") << QStringLiteral("steam://run/1") << QString();
        QTest::newRow("no scheme") << QStringLiteral("example.com/page") << QString();
        // The scheme is an accepted one but the host is empty, so a check of the scheme alone
        // would let this through.
        QTest::newRow("web link without host") << QStringLiteral("https:///path") << QString();
    }
    void onlyWebAndMailLinksLeaveTheApp()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        kittest::KitFixture fixture;
        FakeUrlLauncher launcher;
        MorvikBrowser::instance().setLauncher(&launcher);
        MorvikBrowser::instance().open(link, QStringLiteral("用户协议"));
        // The launcher lives on this function's stack and a failing QCOMPARE returns at once, so
        // it is taken out before the first check. Otherwise the shared browser would keep a
        // dangling pointer.
        MorvikBrowser::instance().setLauncher(nullptr);
        const QStringList log = fixture.logMessages(QStringLiteral("MorvikBrowser"));
        QCOMPARE(log.size(), 1);
        if (opened.isEmpty()) {
            QVERIFY(launcher.opened.isEmpty());
            QVERIFY2(log.first().startsWith(QStringLiteral("open refused: ")), qPrintable(log.first()));
        } else {
            QCOMPARE(launcher.opened, QList<QUrl>{QUrl(opened)});
            // The logged link is the input with only its outer spaces removed, not the parsed URL.
            QCOMPARE(log.first(), QStringLiteral("open external: url=") + link.trimmed()
                                      + QStringLiteral(", isExternal=false, desktop=true"));
        }
    }

    void blankLinkDoesNothing()
    {
        kittest::KitFixture fixture;
        FakeUrlLauncher launcher;
        MorvikBrowser::instance().setLauncher(&launcher);
        MorvikBrowser::instance().open(QStringLiteral("   "));
        MorvikBrowser::instance().setLauncher(nullptr);
        QVERIFY(launcher.opened.isEmpty());
        // A blank link is not even logged, unlike a refused one, which leaves a line.
        QVERIFY(fixture.logMessages(QStringLiteral("MorvikBrowser")).isEmpty());
    }

    void launchFailureIsLoggedAndSwallowed()
    {
        kittest::KitFixture fixture;
        FailingUrlLauncher launcher;
        MorvikBrowser::instance().setLauncher(&launcher);
        MorvikBrowser::instance().open(QStringLiteral("https://example.com"));
        MorvikBrowser::instance().setLauncher(nullptr);
        // Only the last message is compared, so lines logged before the failure do not matter.
        QCOMPARE(fixture.logMessages(QStringLiteral("MorvikBrowser")).last(),
                 QStringLiteral("open external error: url=https://example.com"));
    }
};

WRENLY_TEST(MorvikBrowserTest)
#include "morvik_browser_test.moc"
