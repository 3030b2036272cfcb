#include "test_registry.h"

#include "features/settings/cloud/cloud_confirm_gate_model.h"
#include "features/settings/cloud/cloud_sync_entry_tile_model.h"
#include "features/settings/cloud/cloud_sync_settings_view_model.h"

#include "cloud/baidu/baidu_pan_provider_adapter.h"
#include "cloud/cloud_provider_registry.h"
#include "cloud/oauth_ticket_bus.h"
#include "fake_http_server.h"
#include "platform/credential_store.h"
#include "task_outcome.h"
#include "ui/host/fake_ui_host.h"

#include <QSignalSpy>

#include <exception>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace wren;
using namespace morvik;
using Response = wrenly::testing::FakeHttpServer::Response;

namespace {

const char *kTicket = "5f0c2a1e-77aa-4b1e-9c55-3d0e8a7b6c21";

// The kit's side of the screens: a credential slot, with saves that can fail.
struct FakeKit
{
    std::optional<CloudCredential> stored;
    QList<CloudCredential> saved;
    // What the next saves throw; nothing when null.
    std::exception_ptr saveFailure;
    bool failClear = false;
    bool loggedIn = false;
    QList<std::pair<QString, CloudCredential>> tested;
    QStringList opened;

    CloudSyncOps ops()
    {
        CloudSyncOps ops;
        ops.currentCredential = [this]() -> QCoro::Task<std::optional<CloudCredential>> { co_return stored; };
        ops.saveCredential = [this](CloudCredential credential) -> QCoro::Task<bool> {
            if (saveFailure) {
                std::rethrow_exception(saveFailure);
            }
            saved.append(credential);
            stored = credential;
            co_return false;
        };
        ops.clearCredential = [this]() -> QCoro::Task<> {
            if (failClear) {
                throw std::runtime_error("keyring locked");
            }
            stored.reset();
            co_return;
        };
        ops.hasSession = [this] { return loggedIn; };
        ops.testConnection = [this](const CloudProviderAdapter &adapter,
                                    CloudCredential credential) -> QCoro::Task<CloudTestResult> {
            tested.append({adapter.id(), credential});
            co_return CloudTestResult{true, QStringLiteral("连接成功")};
        };
        ops.openUrl = [this](const QString &url, const QString &) { opened.append(url); };
        return ops;
    }
};

CloudCredential webdav()
{
    return CloudCredential(QStringLiteral("webdav"), OrderedJson{{"serverUrl", "https://dav.example.com/dav/"},
                                                                 {"username", "alice@example.com"},
                                                                 {"password", "secret"}});
}

QStringList snackTexts(const FakeUiHost &host)
{
    QStringList texts;
    for (const SnackBar &bar : host.snackBars) {
        texts.append(bar.text);
    }
    return texts;
}

} // namespace

// The cloud drive settings page's logic, the entry tile and the confirmation
// gate, driven without a window.
class CloudSyncScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<wrenly::testing::FakeHttpServer> server;
    FakeKit kit;
    std::unique_ptr<FakeUiHost> host;
    std::unique_ptr<CloudSyncSettingsViewModel> vm;

    void open()
    {
        vm = std::make_unique<CloudSyncSettingsViewModel>();
        vm->setOps(kit.ops());
        vm->setHost(host.get());
        QCoro::waitFor(vm->reloadNow());
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<wrenly::testing::FakeHttpServer>();
        server->setHandler("GET", "/oauth/baidu/token", [](const auto &request) {
            if (request.param("ticket") != kTicket) {
                return Response::json("{\"success\":false,\"error\":\"凭证已过期\"}");
            }
            return Response::json("{\"success\":true,\"access_token\":\"a\",\"refresh_token\":\"r\",\"expires_in\":\"100\"}");
        });
        CloudProviderRegistry::reset();
        CloudProviderRegistry::registerAdapter(std::make_shared<BaiduPanProviderAdapter>(BaiduPanProviderAdapter::Settings{
            QStringLiteral("id"), server->baseUrl(), QStringLiteral("reader"), QStringLiteral("/apps/Wrenly")}));
        kit = FakeKit();
        host = std::make_unique<FakeUiHost>();
        OAuthTicketBus::instance().consume();
        CloudSyncSettingsViewModel::authorizeStarted() = false;
    }
    void cleanup()
    {
        vm.reset();
        host.reset();
        CloudProviderRegistry::reset();
        server.reset();
    }

    void theChooserStartsEmpty()
    {
        open();
        QVERIFY(!vm->loading() && !vm->showsConfigured());
        QStringList names;
        for (const QVariant &adapter : vm->adapters()) {
            names.append(adapter.toMap().value(QStringLiteral("name")).toString());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("WebDAV"), QStringLiteral("S3 对象存储"), QStringLiteral("百度网盘")}));
        QVERIFY(vm->selectedId().isEmpty() && vm->fields().isEmpty());
    }

    void reselectingKeepsTheFormAndSwitchingClearsIt()
    {
        open();
        vm->selectAdapter(QStringLiteral("webdav"));
        vm->setFieldText(QStringLiteral("username"), QStringLiteral("u"));
        vm->selectAdapter(QStringLiteral("webdav"));
        QCOMPARE(vm->fieldText(QStringLiteral("username")), QStringLiteral("u"));
        QCOMPARE(vm->saveLabel(), QStringLiteral("保存并启用WebDAV"));
        vm->selectAdapter(QStringLiteral("s3"));
        vm->setPathStyle(true);
        vm->selectAdapter(QStringLiteral("webdav"));
        QVERIFY(vm->fieldText(QStringLiteral("username")).isEmpty());
        QVERIFY(!vm->pathStyle());
    }

    void theFormBuildsTheCredential_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("texts");
        QTest::addColumn<bool>("pathStyle");
        QTest::addColumn<QString>("json");
        QTest::newRow("webdav trims all but the password")
            << QStringLiteral("webdav")
            << QVariantMap{{"serverUrl", " https://dav.example.com/dav/ "}, {"username", " u "}, {"password", " p w "}}
            << false << QString::fromUtf8("{\"type\":\"webdav\",\"serverUrl\":\"https://dav.example.com/dav/\",\"username\":\"u\",\"password\":\" p w \"}");
        QTest::newRow("s3 default region, detected path style")
            << QStringLiteral("s3")
            << QVariantMap{{"endpoint", "http://127.0.0.1:9000"}, {"accessKey", "ak"}, {"secretKey", "sk"}, {"bucket", "b"}}
            << false
            << QString::fromUtf8("{\"type\":\"s3\",\"endpoint\":\"http://127.0.0.1:9000\",\"accessKey\":\"ak\",\"secretKey\":\"sk\",\"bucket\":\"b\",\"pathStyle\":true,\"region\":\"us-east-1\"}");
        QTest::newRow("s3 switch on")
            << QStringLiteral("s3")
            << QVariantMap{{"endpoint", "https://oss-cn-hangzhou.aliyuncs.com"}, {"accessKey", "ak"}, {"secretKey", "sk"},
                           {"bucket", "b"}, {"region", "oss-cn-hangzhou"}}
            << true
            << QString::fromUtf8("{\"type\":\"s3\",\"endpoint\":\"https://oss-cn-hangzhou.aliyuncs.com\",\"accessKey\":\"ak\",\"secretKey\":\"sk\",\"bucket\":\"b\",\"region\":\"oss-cn-hangzhou\",\"pathStyle\":true}");
        QTest::newRow("incomplete") << QStringLiteral("webdav") << QVariantMap{{"serverUrl", "https://x"}} << false << QString();
    }
    void theFormBuildsTheCredential()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, texts);
        QFETCH(bool, pathStyle);
        QFETCH(QString, json);
        open();
        vm->selectAdapter(type);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            vm->setFieldText(it.key(), it.value().toString());
        }
        vm->setPathStyle(pathStyle);
        const auto credential = vm->buildCredential();
        QCOMPARE(credential ? QString::fromUtf8(dumpJson(credential->toJson())) : QString(), json);
        if (!credential) {
            QCoro::waitFor(vm->testNow());
            QCoro::waitFor(vm->saveNow());
            QCOMPARE(snackTexts(*host), (QStringList{QStringLiteral("请填写完整配置"), QStringLiteral("请填写完整配置")}));
            QVERIFY(kit.tested.isEmpty() && kit.saved.isEmpty());
        }
    }

    void testThenSaveShowsTheConfiguredView()
    {
        open();
        vm->selectAdapter(QStringLiteral("webdav"));
        vm->applyPreset(0);
        vm->setFieldText(QStringLiteral("username"), QStringLiteral("alice@example.com"));
        vm->setFieldText(QStringLiteral("password"), QStringLiteral("secret"));
        QCoro::waitFor(vm->testNow());
        QCOMPARE(vm->testResult().toMap().value(QStringLiteral("message")).toString(), QStringLiteral("连接成功"));
        QCOMPARE(kit.tested.front().second.text("serverUrl"), QStringLiteral("https://dav.jianguoyun.com/dav/"));
        QCoro::waitFor(vm->saveNow());
        QCOMPARE(snackTexts(*host), QStringList{QStringLiteral("云盘配置已保存，同步已启用")});
        QVERIFY(vm->showsConfigured());
        QCOMPARE(vm->storedName(), QStringLiteral("WebDAV"));
        QCOMPARE(vm->storedDetail(), QStringLiteral("dav.jianguoyun.com · al***@example.com"));

        // Updating locks the type and fills the stored values; cancel returns.
        vm->startUpdate();
        QVERIFY(vm->typeLocked() && vm->editing() && !vm->showsConfigured());
        QCOMPARE(vm->fieldText(QStringLiteral("password")), QStringLiteral("secret"));
        vm->selectAdapter(QStringLiteral("s3"));
        QCOMPARE(vm->selectedId(), QStringLiteral("webdav"));
        vm->cancelEdit();
        QVERIFY(vm->showsConfigured());
    }

    // An address typed as "https://user:password@host/" keeps neither: they
    // go to their own fields, so the password is stored with the other
    // secrets, never in the preferences with the address. Fields that hold
    // other values refuse the address instead of guessing.
    void credentialsTypedIntoTheAddressMoveToTheirFields()
    {
        open();
        vm->selectAdapter(QStringLiteral("webdav"));
        vm->setFieldText(QStringLiteral("serverUrl"), QStringLiteral(" https://alice:s%20cret@dav.example.com/dav/ "));
        QSignalSpy redrawn(vm.get(), &CloudSyncSettingsViewModel::textsChanged);
        QCoro::waitFor(vm->saveNow());
        QCOMPARE(redrawn.count(), 1);
        QCOMPARE(kit.saved.size(), 1);
        QCOMPARE(dumpJson(kit.saved.front().toJson()),
                 dumpJson(webdav().toJson()).replace("alice@example.com", "alice").replace("\"secret\"", "\"s cret\""));

        const QString refused = QStringLiteral("地址里带有账号或密码，且与下面填写的不一致，请从地址中删去“账号:密码@”后再试");
        const QString typed = QStringLiteral("https://mallory:other@dav.example.com/dav/");
        vm->startUpdate();
        vm->setFieldText(QStringLiteral("serverUrl"), typed);
        QCoro::waitFor(vm->testNow());
        QCoro::waitFor(vm->saveNow());
        QCOMPARE(snackTexts(*host).mid(1), (QStringList{refused, refused}));
        QVERIFY(kit.tested.isEmpty());
        QCOMPARE(kit.saved.size(), 1);
        QCOMPARE(vm->fieldText(QStringLiteral("serverUrl")), typed);
    }

    void aFailedSaveIsNeverReportedAsSaved_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("toast");
        QTest::newRow("server") << std::make_exception_ptr(std::runtime_error("timeout"))
                                << QStringLiteral("保存失败，请稍后再试");
        // Retrying never helps here: the message says what to do instead.
        QTest::newRow("keyring") << std::make_exception_ptr(morvik::CredentialStoreError("no secret service"))
                                 << QStringLiteral("保存失败：系统密钥环不可用，云盘密码无法安全保存。请安装并解锁系统密钥环"
                                                   "（如 GNOME 密钥环或 KWallet），然后重新保存");
    }

    void aFailedSaveIsNeverReportedAsSaved()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, toast);
        kit.saveFailure = failure;
        open();
        vm->selectAdapter(QStringLiteral("webdav"));
        for (const char *key : {"serverUrl", "username", "password"}) {
            vm->setFieldText(QString::fromLatin1(key), QStringLiteral("https://x.example/dav"));
        }
        QCoro::waitFor(vm->saveNow());
        QCOMPARE(snackTexts(*host), QStringList{toast});
        QVERIFY(!vm->saving() && !vm->showsConfigured());
    }

    void closingAsksAndOnlyYesCloses_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("failClear");
        QTest::addColumn<QString>("toast");
        QTest::newRow("dismissed") << QVariant() << false << QString();
        QTest::newRow("cancel") << QVariant(false) << false << QString();
        QTest::newRow("close") << QVariant(true) << false << QStringLiteral("云同步已关闭");
        QTest::newRow("close fails") << QVariant(true) << true << QStringLiteral("关闭失败，请稍后再试");
    }
    void closingAsksAndOnlyYesCloses()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, failClear);
        QFETCH(QString, toast);
        kit.stored = webdav();
        kit.failClear = failClear;
        open();
        host->answer(QStringLiteral("BoomMessageSheet"), answer.isValid() ? std::optional<QVariant>(answer) : std::nullopt);
        QCoro::waitFor(vm->closeNow());
        QCOMPARE(host->shown.size(), 1);
        const QString message = host->shown.front().properties.value(QStringLiteral("message")).toString();
        QVERIFY2(message.endsWith(QStringLiteral("凭据只保存在本机，不影响其他设备或其他 App。\n\n确定关闭（WebDAV）？")),
                 qPrintable(message));
        QCOMPARE(snackTexts(*host), toast.isEmpty() ? QStringList{} : QStringList{toast});
        QCOMPARE(kit.stored.has_value(), toast != QStringLiteral("云同步已关闭"));
        QCOMPARE(vm->showsConfigured(), kit.stored.has_value());
    }

    void aTicketOnTheBusCompletesOnlyAfterTheButton()
    {
        open();
        vm->selectAdapter(QStringLiteral("baidu"));
        QVERIFY(vm->hasOAuth() && vm->fields().isEmpty());
        QCOMPARE(vm->oauthButtonLabel(), QStringLiteral("用百度账号授权"));

        // A link nobody here asked for only fills the field.
        OAuthTicketBus::instance().receive(QString::fromLatin1(kTicket));
        QCOMPARE(vm->ticketText(), QString::fromLatin1(kTicket));
        QVERIFY(!OAuthTicketBus::instance().ticket());
        QVERIFY(kit.saved.isEmpty());

        vm->setTicketText(QStringLiteral("   "));
        QCoro::waitFor(vm->completeNow(vm->ticketText().trimmed()));
        QCOMPARE(vm->oauthError(), QStringLiteral("请先粘贴授权凭证"));
        QCoro::waitFor(vm->completeNow(QStringLiteral("stale")));
        QCOMPARE(vm->oauthError(), QStringLiteral("授权失败：凭证已过期"));

        vm->openAuthorize();
        QCOMPARE(kit.opened.size(), 1);
        QVERIFY(kit.opened.front().contains(QStringLiteral("state=app:reader")));
        OAuthTicketBus::instance().receive(QString::fromLatin1(kTicket));
        QTRY_VERIFY(vm->showsConfigured());
        QCOMPARE(kit.saved.size(), 1);
        QCOMPARE(kit.saved.front().type(), QStringLiteral("baidu"));
        QVERIFY(snackTexts(*host).contains(QStringLiteral("百度网盘授权成功，同步已启用")));
        QCOMPARE(vm->storedDetail(), QStringLiteral("已授权 · 同步到 /我的应用数据"));
        // Updating a Baidu credential shows the OAuth panel again.
        vm->startUpdate();
        QVERIFY(vm->hasOAuth() && vm->typeLocked());
    }

    void theTileFollowsTheStoredCredential()
    {
        CloudSyncEntryTileModel tile;
        tile.setOps(kit.ops());
        QCoro::waitFor(tile.loadNow());
        QCOMPARE(tile.subtitle(), QStringLiteral("配置你的 WebDAV / S3 网盘，开启云同步"));
        kit.stored = webdav();
        QCoro::waitFor(tile.loadNow());
        QCOMPARE(tile.subtitle(), QStringLiteral("WebDAV · dav.example.com · al***@example.com"));
        kit.stored = CloudCredential(QStringLiteral("baidu"), OrderedJson{{"accessToken", "a"}, {"refreshToken", "r"},
                                                                          {"expiresAt", "1"}, {"sandboxRoot", "/apps/Wrenly"}});
        QCoro::waitFor(tile.loadNow());
        QCOMPARE(tile.subtitle(), QStringLiteral("百度网盘 · 已授权 · 同步到 /我的应用数据"));
        kit.stored = CloudCredential(QStringLiteral("webdav"), OrderedJson{{"serverUrl", "https://x"}});
        QCoro::waitFor(tile.loadNow());
        QCOMPARE(tile.subtitle(), QStringLiteral("配置你的 WebDAV / S3 网盘，开启云同步"));
    }
};

WRENLY_TEST(CloudSyncScreensTest)
#include "cloud_sync_screens_test.moc"
