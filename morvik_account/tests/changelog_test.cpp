/*
 * Checks how changelog JSON is read from a folder, turned into share text and handed out once
 * after an upgrade, and which update links may be opened. init writes three small assets, and the
 * changelog tests build their own service over that folder and the fixture's preferences. What one
 * service remembers reaches another through those preferences, under kLastVersionKey. The link
 * test needs no assets; it reads back what a fake launcher was asked to open.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "platform/fake_platform.h"
#include "services/app_update_service.h"
#include "services/changelog_service.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace morvik;

namespace {

const char *kEmptyChanges = R"({"version":"1.2.0","date":"2025-01-02","changes":[]})";
// Holds a section without type or title, a number where a section belongs, and a section without
// items. Loading drops the number and keeps the other two.
const char *kSections = R"({"version":"1.3.0","changes":[{"items":[1,"a"]},7,{"type":"fix","title":"修复"}]})";
// A string in place of the items array makes the whole load fail, where a stray entry in changes
// is just skipped.
const char *kBadItems = R"({"version":"1.4.0","changes":[{"items":"x"}]})";

} // namespace

class ChangelogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    QString assets;

    // QVERIFY returns from this helper alone, so a failed open marks the test as failed while init
    // carries on. The file closes, and its text reaches the disk, when the QFile goes out of
    // scope.
    void writeAsset(const QString &version, const char *json)
    {
        QFile file(assets + QStringLiteral("/v") + version + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        assets = f->root.filePath(QStringLiteral("assets/set"));
        QDir().mkpath(assets);
        writeAsset(QStringLiteral("1.2.0"), kEmptyChanges);
        writeAsset(QStringLiteral("1.3.0"), kSections);
        writeAsset(QStringLiteral("1.4.0"), kBadItems);
    }
    void cleanup() { f.reset(); }

    void readsSectionsLeniently()
    {
        ChangelogService service(*f->preferences, assets);
        const auto changelog = service.load(QStringLiteral("1.3.0"));
        QVERIFY(changelog);
        QCOMPARE(changelog->changes.size(), size_t(2));
        QCOMPARE(changelog->changes[0].type, QStringLiteral("other"));
        QCOMPARE(changelog->changes[0].items, (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
        // The first section has no title, which leaves its bullet bare, and with no date in the
        // asset the heading ends at the bracket.
        QCOMPARE(changelog->toShareText(QStringLiteral("Wrenly"), QStringLiteral("https://d")),
                 QStringLiteral("【Wrenly v1.3.0 更新日志】\n\n· \n- 1\n- a\n\n· 修复\n\n下载地址：https://d"));
    }

    void shareTextWithoutSections()
    {
        ChangelogService service(*f->preferences, assets);
        QCOMPARE(service.load(QStringLiteral("1.2.0"))->toShareText(QStringLiteral("Wrenly"), std::nullopt),
                 QStringLiteral("【Wrenly v1.2.0 更新日志】2025-01-02\n\n- 本次更新包含稳定性与体验优化"));
    }

    void brokenOrMissingAssetsGiveNoneAndOneErrorEach()
    {
        ChangelogService service(*f->preferences, assets);
        QVERIFY(!service.load(QStringLiteral("1.4.0")));
        QVERIFY(!service.load(QStringLiteral("9.9.9")));
        QVERIFY(!service.load(QString()));
        const QStringList errors = f->logMessages(QStringLiteral("ChangelogService"));
        // Three loads fail but two are logged: an empty version gives nothing without counting as
        // an error.
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors.at(1).startsWith(QStringLiteral("load failed: path=") + assets + QStringLiteral("/v9.9.9.json")));
    }

    void upgradeChangelogIsHandedOutOncePerBuild()
    {
        MorvikAccountConfig config = f->config;
        config.appVersion = QStringLiteral("1.2.0");
        config.requestVersion = 12;
        ChangelogService first(*f->preferences, assets);
        ChangelogService second(*f->preferences, assets);
        QVERIFY(first.loadOnUpgrade(config));
        // Another service over the same preferences already sees build 12 as handled, even before
        // the flush.
        QVERIFY(!second.loadOnUpgrade(config));
        QCoro::waitFor(f->preferences->flush());
        QCOMPARE(f->preferences->getInt(QLatin1String(ChangelogService::kLastVersionKey)), std::optional<qint64>(12));

        config.requestVersion = 13;
        config.appVersion = QStringLiteral("9.9.9");
        QVERIFY(!first.loadOnUpgrade(config));
        QVERIFY(!first.loadOnUpgrade(config));
        // Build 13 has no changelog asset, so nothing is handed out and the stored number stays at
        // 12.
        QCOMPARE(f->preferences->getInt(QLatin1String(ChangelogService::kLastVersionKey)), std::optional<qint64>(12));
        config.requestVersion = 0;
        QVERIFY(!first.loadOnUpgrade(config));
    }

    void updateLinksOpenOnlyOnTheWeb()
    {
        FakeUrlLauncher launcher;
        AppUpdateService service(launcher);
        QVERIFY(kittest::settle(service.openInBrowser(QStringLiteral("https://x/app.zip"))).ok());
        for (const QString &bad : {QStringLiteral("file:///bin/sh"), QStringLiteral("javascript:1"), QStringLiteral("::"),
                                   QStringLiteral("http://x/app.zip")}) {
            const auto outcome = kittest::settle(service.openInBrowser(bad));
            QCOMPARE(QString::fromUtf8(kittest::errorOf<std::logic_error>(outcome)->what()), QStringLiteral("无效的下载地址"));
        }
        AppVersionConfig offer;
        // An offer without any address ends well and opens nothing. With both addresses set the
        // market page wins, so the launcher has seen two links in all.
        QVERIFY(kittest::settle(startUpdateFlow(service, offer)).ok());
        offer.apkUrl = QStringLiteral("https://x/apk");
        offer.marketUrl = QStringLiteral("https://x/market");
        QVERIFY(kittest::settle(startUpdateFlow(service, offer)).ok());
        QCOMPARE(launcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://x/app.zip")), QUrl(QStringLiteral("https://x/market"))}));
    }
};

WRENLY_TEST(ChangelogTest)
#include "changelog_test.moc"
