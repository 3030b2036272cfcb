/*
 * Checks how the account configuration fills its link templates and composes share texts, and how
 * the theme derives colours. Each config() call returns a new value, so a change made in one test
 * cannot reach another. The tests compare returned values only and need neither a server nor
 * stored data.
 */
#include "test_registry.h"

#include "config/account_config.h"

using namespace morvik;

class AccountConfigTest : public QObject
{
    Q_OBJECT

    static MorvikAccountConfig config()
    {
        MorvikAccountConfig config;
        config.appName = QStringLiteral("Wrenly");
        config.appCode = QStringLiteral("reader");
        config.docsUrlTemplate = QStringLiteral("https://w.example/{app}/");
        config.agreementUrlTemplate = QStringLiteral("https://w.example/{app}/{app}.html");
        config.toolsText = QStringLiteral("更多工具");
        config.toolsUrl = QStringLiteral("https://t.example");
        config.branding.producedBy = QStringLiteral("小作坊出品");
        return config;
    }

private Q_SLOTS:
    void templatesReplaceEveryPlaceholder()
    {
        // This template holds {app} twice, and both places take the app code "reader", not the
        // display name.
        QCOMPARE(config().agreementUrl(), QStringLiteral("https://w.example/reader/reader.html"));
        QCOMPARE(config().docsUrl(), QStringLiteral("https://w.example/reader/"));
    }

    void shareTextIsComposedFromTheSlogans()
    {
        MorvikAccountConfig composed = config();
        // config() sets neither slogan nor shareSlogan, so the built-in sentence is the fallback.
        QCOMPARE(composed.resolvedShareSlogan(), QStringLiteral("一款用心打磨的小工具"));
        composed.slogan = QStringLiteral(" 安静读书 ");
        QCOMPARE(composed.resolvedShareText(),
                 QStringLiteral("我在用 Wrenly：安静读书\n\n📱 Wrenly（小作坊出品）：https://w.example/reader/\n🧰 更多工具：https://t.example"));
        // slogan is still set here, so the result shows that shareSlogan wins over it.
        composed.shareSlogan = QStringLiteral("少整花里胡哨");
        composed.shareAppUrl = QStringLiteral(" https://d.example ");
        QVERIFY(composed.resolvedShareText().startsWith(QStringLiteral("我在用 Wrenly：少整花里胡哨")));
        QCOMPARE(composed.resolvedShareAppUrl(), QStringLiteral("https://d.example"));
        // A text of one's own replaces the whole composed message; only its outer blanks go.
        composed.shareText = QStringLiteral("  自己写的分享语  ");
        QCOMPARE(composed.resolvedShareText(), QStringLiteral("自己写的分享语"));
    }

    void themeColoursFollowBrightness()
    {
        MorvikAccountTheme theme;
        theme.primary = QColor::fromRgba(0xFFBC513B);
        QCOMPARE(theme.textSecondary(false), QColor::fromRgba(0xFF6B7280));
        // 0.14 * 255 is 35.7, which rounds to an alpha of 36.
        QCOMPARE(theme.subtleFill(true).alpha(), qRound(0.14 * 255));
        // The primary colour is (188, 81, 59); each channel comes out at about 0.82 of that.
        QCOMPARE(theme.heroGradient().second, QColor(154, 66, 48));
        QCOMPARE(MorvikAccountTheme::changelogSectionColor(QStringLiteral("fix"), true), QColor::fromRgba(0xFFFB923C));
        QCOMPARE(MorvikAccountTheme::changelogSectionColor(QStringLiteral("misc"), false), QColor::fromRgba(0xFF9CA0A8));
    }
};

WRENLY_TEST(AccountConfigTest)
#include "account_config_test.moc"
