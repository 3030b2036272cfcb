/*
 * Checks the encrypted cloud document in three layers, from the cipher up to login and logout. The
 * crypto tests compare with known answers and with the openssl command; the service tests script
 * single replies of the account API; the sync tests run against AccountConfigServer, which
 * remembers what was pushed, and RecordingHooks, which notes the order of lifecycle calls. Tests
 * of the last two layers get a new fixture in init, and cleanup takes it apart in reverse order.
 * Coroutines are run to their end with QCoro::waitFor, or with kittest::settle where the test
 * expects an error.
 */
#include "test_registry.h"

#include "../kit_fixture.h"

#include "cloud/config/cloud_config_service.h"
#include "cloud/config/cloud_crypto_service.h"
#include "lifecycle/cloud_config_sync.h"
#include "lifecycle/lifecycle_dispatcher.h"
#include "lifecycle/morvik_lifecycle.h"
#include "network/http_host.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QStandardPaths>
#include <QUrlQuery>

#include <mutex>

using namespace morvik;
using FakeResponse = wrenly::testing::FakeHttpServer::Response;

namespace {

// Holds non-ASCII characters and spaces, so key derivation has to agree on the UTF-8 form of the
// password.
const QString kPassword = QStringLiteral("登录 pass 1");
// Both salts are 32 ASCII characters and so 32 bytes, the length encryption insists on. The
// different letters show which salt a sealed value was made with.
const QString kUserSalt = QStringLiteral("U").repeated(32);
const QString kSessionSalt = QStringLiteral("S").repeated(32);

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The account server's two storages of the encrypted document, by user id
// and by session; a read of either can be scripted to fail.
class AccountConfigServer
{
public:
    // The handlers keep `this`, so the object must be alive whenever a request to these paths can
    // arrive.
    explicit AccountConfigServer(wrenly::testing::FakeHttpServer &server)
    {
        for (const std::string path : {"/api/account/userCloudConfig", "/api/account/cloudConfig"}) {
            // One loop serves both storages; byUser picks the document and the write counter that
            // belong to the path.
            const bool byUser = path.find("user") != std::string::npos;
            server.setHandler("GET", path, [this, byUser](const auto &) {
                std::lock_guard lock(m_mutex);
                OrderedJson data = OrderedJson::object();
                const std::string &stored = byUser ? userDoc : sessionDoc;
                // An empty storage still answers with code 600 and an empty data object, which a
                // client has to read as "nothing stored" and not as a failure.
                if (!stored.empty()) {
                    data["encryptedConfig"] = stored;
                    data["updatedAt"] = 1750000000000LL;
                }
                // Only the user storage hands out a salt, and only along with a document. While it
                // is empty, a client has just the session's salt to encrypt with.
                if (byUser && !stored.empty()) {
                    data["userSalt"] = toStd(kUserSalt);
                }
                return FakeResponse::json(dumpJsonString(OrderedJson{{"code", 600}, {"msg", "ok"}, {"data", data}}));
            });
            server.setHandler("POST", path, [this, byUser](const auto &request) {
                std::lock_guard lock(m_mutex);
                (byUser ? userDoc : sessionDoc) = request.param("encryptedConfig");
                // The counters let a test prove where a push went, or that none was made.
                ++(byUser ? userWrites : sessionWrites);
                // Writes answer with code 0 and reads with 600, so both success codes are in use
                // throughout the sync tests.
                return FakeResponse::json(R"({"code":0,"msg":"ok","data":{"updatedAt":1750000000001}})");
            });
        }
    }

    // Tests set and read these directly to play the part of another device; empty text stands for
    // an empty storage.
    std::string userDoc;
    std::string sessionDoc;
    int userWrites = 0;
    int sessionWrites = 0;

    // The vector is fixed, so the same root, salt and password give the same text each time.
    // Passing another password makes a document that kPassword cannot open.
    static std::string seal(const OrderedJson &root, const QString &salt, const QString &password = kPassword)
    {
        return CloudCryptoService::encryptNow(QString::fromUtf8(dumpJson(root)), password, salt,
                                              QByteArray(16, '\x07'))
            .toStdString();
    }
    // Dereferences both results without a check, so it is only for values that were sealed with
    // kPassword and hold valid JSON. The salt need not be given, since it travels inside the
    // value.
    static OrderedJson open(const std::string &sealed)
    {
        return *parseJson(CloudCryptoService::decryptNow(QString::fromStdString(sealed), kPassword)->toUtf8());
    }

private:
    std::mutex m_mutex;
};

// Writes one entry per hook call, in call order. Comparing the whole list therefore also proves
// that no other recorded hook ran.
class RecordingHooks : public MorvikLifecycle
{
public:
    QStringList events;
    // The last credential handed to the host, which lets a test look at fields such as the
    // password that the event text does not show.
    std::optional<CloudCredential> applied;

    QCoro::Task<> onCloudCredentialApplied(CloudCredential credential) override
    {
        events.append(QStringLiteral("applied ") + credential.fingerprint());
        applied = credential;
        co_return;
    }
    QCoro::Task<> onCloudCredentialCleared() override
    {
        events.append(QStringLiteral("cleared"));
        co_return;
    }
    QCoro::Task<> onCloudConfigRestored() override
    {
        events.append(QStringLiteral("restored"));
        co_return;
    }
    QCoro::Task<> onLoginSuccess(AccountSession) override
    {
        events.append(QStringLiteral("login"));
        co_return;
    }
};

// Only the user name varies, which is enough to tell an old or competing credential from the
// expected one.
CloudCredential webdavCredential(const char *user = "reader")
{
    return CloudCredential(QStringLiteral("webdav"),
                           OrderedJson{{"serverUrl", "https://dav.example.com/dav/"}, {"username", user}, {"password", "p w"}});
}

// Without a salt, the session offers nothing to encrypt a first document with.
AccountSession session(bool withSalt = true)
{
    AccountSession value;
    value.objectId = QStringLiteral("s1");
    value.userid = QStringLiteral("u1");
    value.encryptionSalt = withSalt ? kSessionSalt : QString();
    return value;
}

} // namespace

// The encrypted form: known answers of both primitives, a document the
// openssl command made, and every way a value can fail to decrypt.
class CloudCryptoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePrimitivesGiveTheKnownAnswers()
    {
        // A single round is asked for here to match the known answer; documents use 100000 rounds,
        // as the openssl test below shows.
        QCOMPARE(CloudCryptoService::deriveKey("passwd", "salt", 1).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
        const auto cipher = CloudCryptoService::aesEncrypt(
            hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
            hex("000102030405060708090a0b0c0d0e0f"), hex("6bc1bee22e409f96e93d7e117393172a"));
        QVERIFY(cipher);
        // The input fills one 16-byte block exactly, so padding adds a second one. The known
        // answer covers the first block only, hence left(16).
        QCOMPARE(cipher->left(16).toHex(), QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));
    }

    // Builds a sealed value without any of the service's own encryption code, so an error made
    // alike in encrypting and decrypting cannot hide.
    void aValueMadeByTheOpensslCommandDecrypts()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            QSKIP("the openssl command is not installed (tools/install_deps.sh installs it)");
        }
        const QByteArray salt = kUserSalt.toUtf8();
        const QByteArray iv = hex("00112233445566778899aabbccddeeff");
        const QString plain = QStringLiteral(R"({"cloud":{"type":"webdav","username":"读者"}})");
        // Derives the key from the same password, salt and round count the service has to use; a
        // change to any of them on the service's side makes the last comparison fail.
        QProcess kdf;
        kdf.start(openssl, {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                            QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + kPassword,
                            QStringLiteral("-kdfopt"), QStringLiteral("salt:") + kUserSalt, QStringLiteral("-kdfopt"),
                            QStringLiteral("iter:100000"), QStringLiteral("PBKDF2")});
        QVERIFY(kdf.waitForFinished(60000));
        // The command prints hex pairs separated by colons. Without them, a 32-byte key is 64
        // digits.
        const QByteArray key = kdf.readAllStandardOutput().trimmed().replace(":", "");
        // A command that knows no kdf subcommand prints no key; the test then stops here and not
        // at a puzzling decrypt failure.
        QCOMPARE(key.size(), 64);
        QProcess enc;
        enc.start(openssl, {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                            QString::fromLatin1(key), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
        enc.write(plain.toUtf8());
        // enc reads until its input ends, so without this the wait below would run into its
        // timeout.
        enc.closeWriteChannel();
        QVERIFY(enc.waitForFinished(60000));
        // The layout of a sealed value: 32 bytes of salt, 16 bytes of vector, then the ciphertext,
        // all in one Base64 text.
        const QString sealed = QString::fromLatin1((salt + iv + enc.readAllStandardOutput()).toBase64());
        QCOMPARE(QCoro::waitFor(CloudCryptoService::instance().decrypt(sealed, kPassword)), plain);
    }

    // Equal inputs must not give equal texts, because each encryption draws its own vector. Both
    // results still open with the password alone, as the salt lies in clear in the first 32 bytes.
    void encryptionRoundTripsWithAFreshVector()
    {
        const QString root = QStringLiteral(R"({"cloud":{"type":"s3"},"app.reader":{}})");
        const QString first = QCoro::waitFor(CloudCryptoService::instance().encrypt(root, kPassword, kSessionSalt));
        const QString second = QCoro::waitFor(CloudCryptoService::instance().encrypt(root, kPassword, kSessionSalt));
        QVERIFY(first != second);
        for (const QString &sealed : {first, second}) {
            QCOMPARE(QByteArray::fromBase64(sealed.toLatin1()).left(32), kSessionSalt.toUtf8());
            QCOMPARE(QCoro::waitFor(CloudCryptoService::instance().decrypt(sealed, kPassword)), root);
        }
    }

    void aSaltThatIsNot32BytesIsRefused_data()
    {
        QTest::addColumn<QString>("salt");
        QTest::newRow("short") << QStringLiteral("salt");
        // The rule counts UTF-8 bytes, not characters: 32 of these characters take 96 bytes.
        QTest::newRow("32 characters, more bytes") << QStringLiteral("盐").repeated(32);
    }
    void aSaltThatIsNot32BytesIsRefused()
    {
        QFETCH(QString, salt);
        // settle keeps the exception as a result, so its type and message can be examined.
        const auto outcome = kittest::settle(CloudCryptoService::instance().encrypt(QStringLiteral("{}"), kPassword, salt));
        const auto error = wrenly::testing::errorOf<CloudCryptoException>(outcome);
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("加密失败"));
    }

    void brokenValuesGiveNothing_data()
    {
        QTest::addColumn<QString>("sealed");
        QTest::addColumn<QString>("password");
        const QByteArray salt = kUserSalt.toUtf8();
        const QByteArray iv(16, 'i');
        const QByteArray key = CloudCryptoService::deriveKey(kPassword.toUtf8(), salt);
        const auto seal = [&](const QByteArray &cipher) { return QString::fromLatin1((salt + iv + cipher).toBase64()); };
        // Seven bytes of JSON are padded to one block, so the value is 32 + 16 + 16 = 64 bytes.
        // Its Base64 text has 88 characters and ends in "==", which the row with the dropped
        // padding relies on.
        const QString good = seal(*CloudCryptoService::aesEncrypt(key, iv, "{\"a\":1}"));
        QByteArray tampered = QByteArray::fromBase64(good.toLatin1());
        // Changing one byte of the only cipher block scrambles the whole decrypted block, so its
        // padding no longer checks out. Key and vector are fixed, which makes the outcome the same
        // on every run.
        tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 0x5a);
        QTest::newRow("wrong password") << good << QStringLiteral("other");
        QTest::newRow("tampered last block") << QString::fromLatin1(tampered.toBase64()) << kPassword;
        // Key and padding are right here, so only the check of the decrypted text can turn this
        // value down.
        QTest::newRow("not UTF-8 inside") << seal(*CloudCryptoService::aesEncrypt(key, iv, "\xff\xfe\xc0")) << kPassword;
        // One byte less than salt and vector need together, so a decrypter that cuts without
        // checking the length would read past the end.
        QTest::newRow("47 bytes") << QString::fromLatin1(QByteArray(47, 'x').toBase64()) << kPassword;
        QTest::newRow("not base64") << QStringLiteral("%%%%") << kPassword;
        QTest::newRow("padding dropped") << good.left(good.indexOf(QLatin1Char('='))) << kPassword;
        // The length is right at 64 bytes, but the leading 32 do not form valid UTF-8.
        QTest::newRow("salt not UTF-8")
            << QString::fromLatin1((QByteArray(32, '\xff') + iv + QByteArray(16, 'c')).toBase64()) << kPassword;
    }
    // Whatever the cause, decrypt gives nullopt and does not throw, so callers have a single
    // failure case to handle.
    void brokenValuesGiveNothing()
    {
        QFETCH(QString, sealed);
        QFETCH(QString, password);
        QCOMPARE(QCoro::waitFor(CloudCryptoService::instance().decrypt(sealed, password)), std::nullopt);
    }
};

// The service's pulls and pushes through the account API and its envelope.
class CloudConfigServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<HttpHost> host;
    std::unique_ptr<CloudConfigApi> api;
    std::unique_ptr<CloudConfigService> service;

    // A scripted reply is used for one request only, so each pull needs its own.
    void answerRead(const std::string &path, const std::string &body)
    {
        kit->server.enqueue("GET", path, FakeResponse::json(body));
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        host = std::make_unique<HttpHost>(kit->config.apiBaseUrl);
        api = std::make_unique<CloudConfigApi>(host->client(), kit->clock);
        service = std::make_unique<CloudConfigService>(*api, CloudCryptoService::instance(), kit->credentials,
                                                       *kit->preferences, kit->config.appId);
    }
    // Reverse order of init: the service was built from the api, the api from the host's client,
    // and both from parts of the kit.
    void cleanup()
    {
        service.reset();
        api.reset();
        host.reset();
        kit.reset();
    }

    void pullsReadTheEnvelope_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        // Two sections, so that the log check at the end can expect both names, in document order.
        const std::string sealed = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential().toJson()}, {"app.reader", {{"x", 1}}}}, kUserSalt);
        const auto envelope = [](const OrderedJson &code, const OrderedJson &data) {
            OrderedJson reply{{"code", code}, {"msg", "m"}};
            // Passing null leaves the data key out altogether, which is not the same as sending an
            // empty object.
            if (!data.is_null()) {
                reply["data"] = data;
            }
            return QByteArray::fromStdString(reply.dump());
        };
        QTest::newRow("600") << envelope(600, {{"encryptedConfig", sealed}, {"userSalt", toStd(kUserSalt)}}) << QStringLiteral("ok");
        QTest::newRow("0") << envelope(0, {{"encryptedConfig", sealed}}) << QStringLiteral("ok");
        // The code has to be a number; text with the same digits counts as a failure.
        QTest::newRow("600 as text") << envelope("600", {{"encryptedConfig", sealed}}) << QStringLiteral("failed");
        // "empty" and "failed" must stay apart: after an empty pull a save may push a new
        // document, after a failed one it must not.
        QTest::newRow("no data") << envelope(600, nullptr) << QStringLiteral("empty");
        QTest::newRow("empty text") << envelope(600, {{"encryptedConfig", ""}}) << QStringLiteral("empty");
        QTest::newRow("refused") << envelope(500, {{"encryptedConfig", sealed}}) << QStringLiteral("failed");
        // A document of the wrong type must not pass for an empty storage, since a later push
        // would then overwrite it.
        QTest::newRow("number as document") << envelope(600, {{"encryptedConfig", 5}}) << QStringLiteral("failed");
        // The document itself is sound here; one field of the wrong type is enough to fail the
        // whole answer.
        QTest::newRow("text as updatedAt") << envelope(600, {{"encryptedConfig", sealed}, {"updatedAt", "1"}}) << QStringLiteral("failed");
        QTest::newRow("garbage") << QByteArray("<html>") << QStringLiteral("failed");
        // Decrypts well and is valid JSON, but the root is the array [1] and a config has to be an
        // object.
        QTest::newRow("not an object inside")
            << envelope(600, {{"encryptedConfig", AccountConfigServer::seal(OrderedJson::array({1}), kUserSalt)}})
            << QStringLiteral("failed");
    }
    void pullsReadTheEnvelope()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        answerRead("/api/account/userCloudConfig", reply.toStdString());
        const CloudPullResult result = QCoro::waitFor(service->pullFromCloudByUserDetailed(kPassword, QStringLiteral("u1")));
        // Indexed by the enum's integer value, so the names have to stay in the order of
        // CloudPullStatus.
        const QString names[] = {QStringLiteral("ok"), QStringLiteral("empty"), QStringLiteral("failed")};
        QCOMPARE(names[int(result.status)], status);
        QCOMPARE(result.config.has_value(), status == QLatin1String("ok"));
        QCOMPARE(kit->server.requestsTo("/api/account/userCloudConfig").front().param("userid"), std::string("u1"));
        // A pulled document is kept, in the credential store only.
        const auto local = QCoro::waitFor(kit->credentials.read(QStringLiteral("morvik_account_cloud_config_1023")));
        // The failed and empty rows thus also prove that nothing is written to the local copy.
        QCOMPARE(local.has_value(), status == QLatin1String("ok"));
        const QString log = kit->logText();
        // The log may name the sections of a document but must not show the password or anything
        // from inside the credential.
        QVERIFY(!log.contains(kPassword) && !log.contains(QStringLiteral("dav.example.com")));
        if (status == QLatin1String("ok")) {
            QVERIFY(log.contains(QStringLiteral("sections=[cloud, app.reader]")));
        }
    }

    void aWrongPasswordIsADecryptFailure()
    {
        // The envelope can be put together by hand because a sealed value is Base64 and needs no
        // JSON escaping.
        answerRead("/api/account/cloudConfig",
                   R"({"code":600,"data":{"encryptedConfig":")" + AccountConfigServer::seal(OrderedJson::object(), kSessionSalt, QStringLiteral("old"))
                       + R"(","updatedAt":7}})");
        const CloudPullResult result = QCoro::waitFor(service->pullFromCloudDetailed(kPassword, QStringLiteral("s1")));
        // The caller only learns that the pull failed; the reason, a decrypt failure as opposed to
        // a refused request, is told by the log line checked next.
        QCOMPARE(result.status, CloudPullStatus::failed);
        QVERIFY(kit->logMessages(QStringLiteral("CloudConfigService")).constLast().startsWith(
            QStringLiteral("pullFromCloudDetailed: status=decrypt_failed encLen=")));
    }

    // A salt alone is no document, so the pull must give no value and not a pair with an empty
    // config.
    void anEmptyStorageGivesNoPairEvenWithASalt()
    {
        answerRead("/api/account/userCloudConfig", dumpJsonString(OrderedJson{{"code", 600}, {"data", {{"userSalt", toStd(kUserSalt)}}}}));
        QVERIFY(!QCoro::waitFor(service->pullFromCloudByUser(kPassword, QStringLiteral("u1"))));
    }

    void pushesEncryptAndReportFailure()
    {
        // Replies are used in the order queued: the first push gets the 600, the second the 401.
        kit->server.enqueue("POST", "/api/account/userCloudConfig", FakeResponse::json(R"({"code":600})"));
        kit->server.enqueue("POST", "/api/account/userCloudConfig", FakeResponse::json(R"({"code":401,"msg":"expired"})"));
        const OrderedJson root{{"cloud", webdavCredential().toJson()}};
        QVERIFY(QCoro::waitFor(service->pushToCloudByUser(root, kPassword, kUserSalt, QStringLiteral("u1"))));
        QVERIFY(!QCoro::waitFor(service->pushToCloudByUser(root, kPassword, kUserSalt, QStringLiteral("u1"))));
        // The salt is too short to encrypt with, so this push fails before any request is made.
        // That is why only two requests are counted below although three pushes were tried.
        QVERIFY(!QCoro::waitFor(service->pushToCloudByUser(root, kPassword, QStringLiteral("short"), QStringLiteral("u1"))));
        const auto sent = kit->server.requestsTo("/api/account/userCloudConfig");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(AccountConfigServer::open(sent.front().param("encryptedConfig")), root);
        QCOMPARE(sent.front().param("userid"), std::string("u1"));

        kit->server.enqueue("POST", "/api/account/cloudConfig", FakeResponse::json(R"({"code":0})"));
        // The reply carries no updatedAt, so the time of the save is taken from the clock.
        QCOMPARE(QCoro::waitFor(api->saveConfig(QStringLiteral("s1"), QStringLiteral("x"))), kit->clock.nowMs());
        kit->server.enqueue("POST", "/api/account/cloudConfig", FakeResponse::json(R"({"code":1,"msg":"busy"})"));
        // The api throws where the service returns false, and its error text carries the server's
        // message and code.
        QCOMPARE(wrenly::testing::errorText(kittest::settle(api->saveConfig(QStringLiteral("s1"), QStringLiteral("x")))),
                 QStringLiteral("CloudConfigApiException: busy (code: 1)"));
    }
};

// The credential's owner against a fake account server.
class CloudConfigSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<AccountConfigServer> server;
    std::unique_ptr<RecordingHooks> hooks;
    std::unique_ptr<CloudConfigSync> sync;

    // Only the messages logged under the sync's own tag, in order, so constLast() is the latest
    // one.
    QStringList logged() { return kit->logMessages(QStringLiteral("CloudConfigSync")); }
    // Asks the sync itself, so what it returns is what a host would get.
    std::optional<CloudCredential> stored() { return QCoro::waitFor(sync->currentCredential()); }

private Q_SLOTS:
    // The sync comes last because it is built from the hooks and the container. The fake account
    // storage has to be registered on the kit's server before a test makes the first request.
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        container = std::make_unique<ProviderContainer>(
            kit->config, KitPlatform{*kit->preferences, kit->credentials, kit->clock, PackageInfo{}});
        server = std::make_unique<AccountConfigServer>(kit->server);
        hooks = std::make_unique<RecordingHooks>();
        sync = std::make_unique<CloudConfigSync>(kit->config, *hooks, *container);
    }
    void cleanup()
    {
        sync.reset();
        hooks.reset();
        server.reset();
        container.reset();
        kit.reset();
    }

    void aSaveReachesTheUserStorageAndKeepsOtherEntries()
    {
        // The document already has another app's entry and an older credential. A save has to pull
        // it, replace only "cloud" and push the result; pushing a new root would lose "app.notes".
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"app.notes", {{"theme", 1}}}, {"cloud", webdavCredential("old").toJson()}}, kUserSalt);
        QVERIFY(QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), kPassword, session())));
        QCOMPARE(server->userWrites, 1);
        QCOMPARE(server->sessionWrites, 0);
        const OrderedJson root = AccountConfigServer::open(server->userDoc);
        QCOMPARE(root["app.notes"], (OrderedJson{{"theme", 1}}));
        // The older user name "old" is gone, so the entry was replaced and not merged.
        QCOMPARE(CloudCredential::fromJson(root["cloud"]).text("username"), QStringLiteral("reader"));
        QCOMPARE(hooks->events, QStringList{QStringLiteral("applied ") + webdavCredential().fingerprint()});
        QCOMPARE(stored()->text("password"), QStringLiteral("p w"));
    }

    // With no user document there is no user salt either, so the push goes to the session storage,
    // sealed with the session's salt.
    void anEmptyUserStorageSendsPushesToTheSession()
    {
        QVERIFY(QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), kPassword, session())));
        QCOMPARE(server->userWrites, 0);
        QCOMPARE(server->sessionWrites, 1);
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(server->sessionDoc)).left(32), kSessionSalt.toUtf8());
    }

    // Never overwrite what could not be read: the document may hold another
    // app's settings under the old password.
    void aFailedPullNeverPushes()
    {
        // Sealed under another password, so the user pull fails to decrypt. The session storage is
        // empty and the session brings no salt, which leaves no readable document to build on.
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"app.notes", 1}}, kUserSalt, QStringLiteral("old password"));
        const bool pushed = QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), kPassword, session(false)));
        QVERIFY(!pushed);
        // Both counters together: neither storage may be touched.
        QCOMPARE(server->userWrites + server->sessionWrites, 0);
        QVERIFY(logged().contains(QStringLiteral("push cloud credential aborted: pull failed, keep cloud root")));
        // The local save stands.
        QCOMPARE(stored()->fingerprint(), webdavCredential().fingerprint());

        // A readable session storage wins over the unreadable user one.
        server->sessionDoc = AccountConfigServer::seal(OrderedJson{{"app.reader", {{"a", 1}}}}, kSessionSalt);
        QVERIFY(QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), kPassword, session())));
        QCOMPARE(server->sessionWrites, 1);
        // The entry found in the session document survives, so the push was built on what had been
        // read from there.
        QVERIFY(AccountConfigServer::open(server->sessionDoc).contains("app.reader"));
    }

    void withoutPasswordTheSaveStaysLocal()
    {
        // False means that nothing was pushed, not that the save failed. Password and session are
        // each needed for a push, so each is left out once.
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), std::nullopt, session())));
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), kPassword, std::nullopt)));
        QVERIFY(logged().contains(QStringLiteral("credential saved local only (offline degrade)")));
        QVERIFY(kit->server.requests().empty());
        // One applied event for each of the two saves: the host gets the credential even when it
        // stays on this device.
        QCOMPARE(hooks->events.size(), 2);
    }

    // A server address with its user name and password in it, saved by an
    // earlier release or arriving so from another app: the password never
    // stays in the preferences, in the credential nor in its confirmed
    // fingerprint, and the app works with the address without them.
    void addressCredentialsNeverStayInThePreferences()
    {
        const QString address = QStringLiteral("https://reader:s3cret@") + QStringLiteral("dav.example.com/dav/");
        const QString credentialKey = CloudCredentialKeys::credential(kit->config.appId);
        const QString confirmedKey = CloudCredentialKeys::confirmed(kit->config.appId);
        const OrderedJson typed{{"type", "webdav"}, {"serverUrl", toStd(address)}, {"username", "reader"}};
        // Written straight to the preferences, past the sync, because a save through it would
        // already take the password out.
        QCoro::waitFor(kit->preferences->setString(credentialKey, QString::fromUtf8(dumpJson(typed))));
        QCoro::waitFor(kit->preferences->setString(confirmedKey, QStringLiteral("webdav|") + address + QStringLiteral("|reader")));

        QCoro::waitFor(sync->restoreCachedCredential());
        for (const QString &key : {credentialKey, confirmedKey}) {
            QVERIFY2(!kit->preferences->getString(key)->contains(QStringLiteral("s3cret")), qPrintable(key));
        }
        // The stored confirmation is rewritten to the cleaned address. If it kept the old text, it
        // would no longer match the credential's fingerprint.
        QCOMPARE(kit->preferences->getString(confirmedKey), std::optional<QString>(webdavCredential().fingerprint()));
        QCOMPARE(hooks->applied->text("serverUrl"), webdavCredential().text("serverUrl"));
        // Taken out of the address, the password still has to reach the host as a field of its
        // own.
        QCOMPARE(hooks->applied->text("password"), QStringLiteral("s3cret"));

        // This one has no password field, only the address that contains one, and comes in through
        // a save, not from the cache.
        const CloudCredential arriving(QStringLiteral("webdav"),
                                       OrderedJson{{"serverUrl", toStd(address)}, {"username", "reader"}});
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(arriving, std::nullopt, std::nullopt)));
        QVERIFY(!kit->preferences->getString(credentialKey)->contains(QStringLiteral("s3cret")));
        QCOMPARE(hooks->applied->text("serverUrl"), webdavCredential().text("serverUrl"));
        QCOMPARE(stored()->text("password"), QStringLiteral("s3cret"));
    }

    void aSaveTheStoreRefusesIsNoSuccess()
    {
        // The credential store now refuses, so the save has to end in an error and not in the
        // plain false of a local-only save.
        kit->credentials.setFailing(true);
        const auto outcome = kittest::settle(sync->saveCloudCredential(webdavCredential(), std::nullopt, std::nullopt));
        // The store's own error reaches the screen, which names the keyring.
        QVERIFY(wrenly::testing::errorOf<CredentialStoreError>(outcome));
        // The store is written before the host is told; otherwise the host would sync with a
        // credential that is gone at the next start.
        QVERIFY(hooks->events.isEmpty());
    }

    void aLoginAppliesAConfirmedCredentialAndAsksForAnother()
    {
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential().toJson()}}, kUserSalt);
        // Has to exist before the login, or the signal would be missed.
        QSignalSpy pending(sync.get(), &CloudConfigSync::pendingCredentialChanged);
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        QCOMPARE(pending.size(), 1);
        QCOMPARE(sync->pendingCredential()->fingerprint(), webdavCredential().fingerprint());
        // Until the user agrees, nothing is stored, so declining leaves nothing to undo.
        QVERIFY(!stored());
        // A second credential while one waits is dropped.
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential("other").toJson()}}, kUserSalt);
        // The server now offers "other", but the question already open keeps its first answer,
        // "reader"; the user must not confirm something different from what was shown.
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        QCOMPARE(sync->pendingCredential()->text("username"), QStringLiteral("reader"));

        QCoro::waitFor(sync->confirmPending());
        QVERIFY(!sync->pendingCredential());
        QCOMPARE(stored()->text("username"), QStringLiteral("reader"));
        // The credential came from the server, so confirming it has no reason to write it back.
        QCOMPARE(server->userWrites + server->sessionWrites, 0);

        // Confirmed once, applied silently from then on.
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential().toJson()}}, kUserSalt);
        // Emptied so that the comparison below sees only what this login causes.
        hooks->events.clear();
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        QVERIFY(!sync->pendingCredential());
        QVERIFY(logged().constLast().startsWith(QStringLiteral("credential applied(silent): ")));
        QCOMPARE(hooks->events, QStringList{QStringLiteral("applied ") + webdavCredential().fingerprint()});
    }

    // Declining records no confirmation, so the same fingerprint is asked about at the next login
    // and is not applied silently.
    void aDeclinedCredentialIsAskedForAgain()
    {
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential().toJson()}}, kUserSalt);
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        QCoro::waitFor(sync->rejectPending());
        QVERIFY(!stored());
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        QVERIFY(sync->pendingCredential());
    }

    void loginRootsOfOtherShapes_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("restored");
        // A type without its other fields cannot be used, so it neither waits for confirmation nor
        // counts as a restored config.
        QTest::newRow("incomplete cloud") << QByteArray(R"({"cloud":{"type":"webdav"}})")
                                          << QStringLiteral("cloud section incomplete: type=webdav") << false;
        QTest::newRow("no cloud") << QByteArray(R"({"app.reader":{"x":1}})")
                                  << QStringLiteral("no cloud section in root, keys=[app.reader]") << true;
        // Has neither a cloud entry nor an app section, so the whole root is taken as the config
        // itself and the host is told that it was restored.
        QTest::newRow("earlier layout") << QByteArray(R"({"fontSize":18})")
                                        << QStringLiteral("legacy whole-config detected, pass through") << true;
        // Logs the same message as the "no cloud" row. Only the missing restored event sets it
        // apart, because an empty section holds nothing to restore.
        QTest::newRow("empty app section") << QByteArray(R"({"app.reader":{}})")
                                           << QStringLiteral("no cloud section in root, keys=[app.reader]") << false;
    }
    void loginRootsOfOtherShapes()
    {
        QFETCH(QByteArray, root);
        QFETCH(QString, message);
        QFETCH(bool, restored);
        server->userDoc = AccountConfigServer::seal(*parseJson(root), kUserSalt);
        QCoro::waitFor(sync->onLoginSuccess(session(), kPassword));
        // Prints the whole log when the message is missing, since the wording that did appear
        // usually explains the failure.
        QVERIFY2(logged().contains(message), qPrintable(logged().join(QLatin1Char('\n'))));
        QCOMPARE(hooks->events, restored ? QStringList{QStringLiteral("restored")} : QStringList{});
        QVERIFY(!sync->pendingCredential() && !stored());
    }

    // Logging out must stop the host's sync at once and forget the local copies.
    void aLogoutClearsAndStopsSync()
    {
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), std::nullopt, std::nullopt)));
        // The save above made no pull, so there is no local copy of the document yet. One is
        // planted here to prove that the logout removes it.
        QCoro::waitFor(kit->credentials.write(QStringLiteral("morvik_account_cloud_config_1023"), QStringLiteral("{}")));
        hooks->events.clear();
        QCoro::waitFor(sync->onLogout());
        QVERIFY(!stored());
        QVERIFY(!QCoro::waitFor(kit->credentials.read(QStringLiteral("morvik_account_cloud_config_1023"))));
        QCOMPARE(hooks->events, QStringList{QStringLiteral("cleared")});
        // The confirmed fingerprint stays: the next login applies without asking.
        QVERIFY(kit->preferences->getString(QStringLiteral("morvik_account_cloud_confirmed_1023")));
    }

    // A login whose pull is still on its way when the user logs out applies nothing.
    void aLogoutDuringTheLoginPullWins()
    {
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"cloud", webdavCredential().toJson()}}, kUserSalt);
        // Leaves the state of a device that had a credential and logged out, so anything found in
        // the store at the end can only come from the login below.
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential("x"), std::nullopt, std::nullopt)));
        QCoro::waitFor(sync->onLogout());
        // The server's credential counts as confirmed, so the login would apply it silently.
        // Without this it would only wait for confirmation, and the final check would pass even if
        // the logout were ignored.
        QCoro::waitFor(kit->preferences->setString(QStringLiteral("morvik_account_cloud_confirmed_1023"), webdavCredential().fingerprint()));
        kit->server.enqueue("GET", "/api/account/userCloudConfig", [this] {
            FakeResponse slow = FakeResponse::json(dumpJsonString(OrderedJson{{"code", 600}, {"data", {{"encryptedConfig", server->userDoc}}}}));
            // The logout fires after 100 ms and the reply comes after 300 ms, so the login is
            // still waiting for its pull when the user leaves.
            slow.delayMs = 300;
            return slow;
        }());
        // The task is kept and not awaited yet: the timer has to be set first, and it fires inside
        // the event loop that the wait below runs.
        auto login = sync->onLoginSuccess(session(), kPassword);
        QTimer::singleShot(100, sync.get(), [this] { QCoro::waitFor(sync->onLogout()); });
        QCoro::waitFor(std::move(login));
        // The pull ends after the logout, and its result has to be dropped even though it decrypts
        // well.
        QVERIFY(!stored());
    }

    void closingClearsOnlyThisInstallation()
    {
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), std::nullopt, std::nullopt)));
        hooks->events.clear();
        // The local effects are those of a logout: the stored credential goes and the host is
        // told, while the confirmed fingerprint stays for the next login.
        QCoro::waitFor(sync->clearLocalCredential());
        QVERIFY(!stored());
        QCOMPARE(hooks->events, QStringList{QStringLiteral("cleared")});
        QVERIFY(kit->preferences->getString(QStringLiteral("morvik_account_cloud_confirmed_1023")));
    }

    void theDispatcherTellsInteractiveLoginsFromRestoredSessions()
    {
        SessionNotifier &notifier = container->session();
        // Lets the notifier finish its first load, so the session change that the dispatcher sees
        // afterwards comes from login() and not from starting up.
        QTRY_VERIFY(!notifier.isLoading());
        // A local object, so it is gone before cleanup takes apart the container, hooks and sync
        // it refers to.
        LifecycleDispatcher dispatcher(*container, *hooks, *sync);
        dispatcher.attach();
        kit->server.enqueue("POST", "/api/account/login", FakeResponse::json(
            R"({"code":600,"msg":"ok","data":{"objectId":"s1","userid":"u1","appid":"1023","email":"a@x.com",)"
            R"("nickname":"n","token":"t","deviceId":"d","state":1,"encryptionSalt":"SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",)"
            R"("createdAt":1,"updatedAt":2}})"));
        // Has no cloud entry, so the login restores the config without asking for a confirmation
        // that would leave a credential pending.
        server->userDoc = AccountConfigServer::seal(OrderedJson{{"app.reader", {{"a", 1}}}}, kUserSalt);
        QCoro::waitFor(notifier.login(QStringLiteral("a@x.com"), kPassword));
        // Polled, because the hooks may still be running when login() returns. The order counts:
        // the host hears of the login before the restored config.
        QTRY_COMPARE(hooks->events, (QStringList{QStringLiteral("login"), QStringLiteral("restored")}));
        QVERIFY(kit->logMessages(QStringLiteral("LifecycleDispatcher"))
                    .contains(QStringLiteral("login success: userid=present, cloud sync starting")));

        // Stores a credential so that the logout has something to clear; no password is given, so
        // nothing goes to the server.
        QVERIFY(!QCoro::waitFor(sync->saveCloudCredential(webdavCredential(), std::nullopt, std::nullopt)));
        kit->server.enqueue("POST", "/api/account/signout", FakeResponse::json(R"({"code":600})"));
        hooks->events.clear();
        QCoro::waitFor(notifier.logout());
        // Again polled, as the dispatcher reacts to the session change and logout() is not known
        // to wait for it.
        QTRY_COMPARE(hooks->events, QStringList{QStringLiteral("cleared")});
        QVERIFY(!stored());
        QVERIFY(kit->logMessages(QStringLiteral("LifecycleDispatcher")).contains(QStringLiteral("logout detected")));
    }
};

// The three classes use Q_OBJECT inside a .cpp, so the .moc include has to come after their
// definitions; without it their meta-objects would be undefined at link time.
WRENLY_TEST(CloudCryptoTest)
WRENLY_TEST(CloudConfigServiceTest)
WRENLY_TEST(CloudConfigSyncTest)
#include "cloud_config_test.moc"
