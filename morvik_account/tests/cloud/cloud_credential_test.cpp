/*
 * Checks how a cloud credential held as JSON is read, compared, summarised and cleaned, and how
 * its secrets are kept apart from the rest of it. Most tests turn a JSON literal into a
 * CloudCredential and compare what it derives; the table-driven ones take their rows from a slot
 * of the same name ending in _data. The last two tests drive SecureCredentialStore over a fixture
 * with preferences and a credential store that can be told to fail. They look into both places
 * after a step, so their steps depend on what earlier ones stored.
 */
#include "test_registry.h"

#include "../kit_fixture.h"

#include "cloud/cloud_config.h"
#include "cloud/cloud_credential.h"
#include "cloud/cloud_url.h"
#include "cloud/morvik_cloud_paths.h"
#include "cloud/secure_credential_store.h"
#include "cloud/engine/sync_result.h"

using namespace morvik;

namespace {

const QString kKey = CloudCredentialKeys::credential(QStringLiteral("1023"));

CloudCredential credentialFrom(const char *json)
{
    return CloudCredential::fromJson(*parseJson(QByteArray(json)));
}

} // namespace

// Qt Test finds the private slots through the meta-object and calls X once for each row that
// X_data adds. The strings given to newRow show up in failure messages, so they name the case.
class CloudCredentialTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The input starts with serverUrl, yet the output starts with type: type goes first and the
    // remaining fields keep their order. The null password is dropped, so the credential counts as
    // having none and is incomplete.
    void jsonDropsNullsAndKeepsOrder()
    {
        const CloudCredential credential =
            credentialFrom(R"({"serverUrl":"https:\/\/d.example.com","type":"webdav","username":"bob","password":null})");
        QCOMPARE(credential.type(), QStringLiteral("webdav"));
        QVERIFY(!credential["password"]);
        QVERIFY(!credential.isComplete());
        QCOMPARE(dumpJson(credential.toJson()),
                 QByteArray("{\"type\":\"webdav\",\"serverUrl\":\"https:\/\/d.example.com\",\"username\":\"bob\"}"));

        // Without a type there is no telling which fields are required, so the credential is
        // incomplete and its summary is empty, even though a username is present.
        const CloudCredential untyped = credentialFrom(R"({"username":"bob"})");
        QCOMPARE(untyped.type(), QString());
        QVERIFY(!untyped.isComplete());
        QCOMPARE(untyped.displaySummary(), QString());

        // Scalars that aren't strings are readable as text: true becomes "true" and 9000 becomes
        // "9000".
        const CloudCredential typed = credentialFrom(R"({"type":"s3","pathStyle":true,"port":9000})");
        QCOMPARE(typed["pathStyle"], std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(typed["port"], std::optional<QString>(QStringLiteral("9000")));
    }

    // The fingerprint is type|address|account. The summary masks a longer account down to its
    // first and last two characters, so alice shows as al***ce and AKIA1234 as AK***34, while bob
    // and AK appear whole.
    void derivedViews_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("summary");
        QTest::newRow("webdav short name") << R"({"type":"webdav","serverUrl":"https:\/\/dav.x.com/dav","username":"bob","password":"p"})"
                                           << true << "webdav|https://dav.x.com/dav|bob" << "WebDAV · https://dav.x.com/dav · bob";
        QTest::newRow("webdav long name") << R"({"type":"webdav","serverUrl":"https:\/\/dav.x.com","username":"alice","password":"p"})"
                                          << true << "webdav|https://dav.x.com|alice" << "WebDAV · https://dav.x.com · al***ce";
        // The user info u:pw@ is gone from both views. The query differs: the fingerprint keeps
        // ?token=t, the summary ends at the path.
        QTest::newRow("address with credentials")
            << R"({"type":"webdav","serverUrl":"https:\/\/u:pw@dav.x.com/dav?token=t","username":"bob","password":"p"})"
            << true << "webdav|https://dav.x.com/dav?token=t|bob" << "WebDAV · https://dav.x.com/dav · bob";
        // A missing bucket makes the credential incomplete but leaves its slot in the summary,
        // hence the two separators with nothing between them.
        QTest::newRow("s3 without bucket") << R"({"type":"s3","endpoint":"s3.x.com","accessKey":"AKIA1234","secretKey":"s"})"
                                           << false << "s3|s3.x.com|AKIA1234" << "S3 ·  · AK***34";
        QTest::newRow("s3 complete") << R"({"type":"s3","endpoint":"s3.x.com","accessKey":"AK","secretKey":"s","bucket":"b"})"
                                     << true << "s3|s3.x.com|AK" << "S3 · b · AK";
        // This type has a fixed host and no account, so the fingerprint ends with an empty part.
        // Completeness needs both tokens, as the next row shows, while the summary text is the
        // same either way.
        QTest::newRow("baidu") << R"({"type":"baidu","accessToken":"a","refreshToken":"r"})" << true
                               << "baidu|pan.baidu.com|" << "百度网盘 · 已授权";
        QTest::newRow("baidu without refresh") << R"({"type":"baidu","accessToken":"a"})" << false
                                               << "baidu|pan.baidu.com|" << "百度网盘 · 已授权";
        // An unknown type is never complete, even with every field webdav would need. Its address
        // and account are ignored as well: the fingerprint is ftp|| and the summary only the type.
        QTest::newRow("unknown type") << R"({"type":"ftp","serverUrl":"x","username":"u","password":"p"})" << false
                                      << "ftp||" << "ftp";
    }
    void derivedViews()
    {
        QFETCH(QString, json);
        const CloudCredential credential = credentialFrom(json.toUtf8().constData());
        QTEST(credential.isComplete(), "complete");
        QTEST(credential.fingerprint(), "fingerprint");
        QTEST(credential.displaySummary(), "summary");
    }

    // Equality follows the account, not the secret: passwords 1 and 2 compare equal, users u and v
    // don't. Equal credentials must also hash equal, or hashed containers would hold the same
    // account twice.
    void identityIgnoresSecrets()
    {
        const CloudCredential a = credentialFrom(R"({"type":"webdav","serverUrl":"s","username":"u","password":"1"})");
        const CloudCredential b = credentialFrom(R"({"type":"webdav","serverUrl":"s","username":"u","password":"2"})");
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(credentialFrom(R"({"type":"baidu","accessToken":"x"})") == credentialFrom(R"({"type":"baidu"})"));
        QVERIFY(!(a == credentialFrom(R"({"type":"webdav","serverUrl":"s","username":"v","password":"1"})")));
    }

    // The label is the type and the host in lower case, without port, path or user info:
    // Dav.Example.com:8443/dav/ gives dav.example.com.
    void backendLabel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::newRow("webdav url") << R"({"type":"webdav","serverUrl":"https:\/\/Dav.Example.com:8443/dav/"})"
                                    << "webdav · dav.example.com";
        QTest::newRow("ipv6 url") << R"({"type":"webdav","serverUrl":"http:\/\/[::1]:8080/dav"})" << "webdav · ::1";
        QTest::newRow("credentials in url") << R"({"type":"webdav","serverUrl":"https:\/\/u:p@nas.local/dav"})"
                                            << "webdav · nas.local";
        QTest::newRow("no server") << R"({"type":"webdav"})" << "webdav";
        // An endpoint without a scheme yields no host, with or without a port, so only the type
        // remains.
        QTest::newRow("s3 bare host") << R"({"type":"s3","endpoint":"s3.example.com"})" << "s3";
        QTest::newRow("s3 bare host and port") << R"({"type":"s3","endpoint":"minio.local:9000"})" << "s3";
        QTest::newRow("s3 url") << R"({"type":"s3","endpoint":"https:\/\/s3.us-east-1.amazonaws.com"})"
                                << "s3 · s3.us-east-1.amazonaws.com";
        QTest::newRow("baidu") << R"({"type":"baidu","accessToken":"a"})" << "baidu";
        // The blank makes the host invalid. The label then falls back to the address as it was
        // stored rather than dropping it.
        QTest::newRow("unparseable") << R"({"type":"webdav","serverUrl":"http:\/\/exa mple.com/"})"
                                     << "webdav · http://exa mple.com/";
    }
    void backendLabel()
    {
        QFETCH(QString, json);
        QTEST(SyncSessionRecord::backendLabel(credentialFrom(json.toUtf8().constData())), "label");
    }

    void s3ConfigReadsFields()
    {
        const auto config = [](const char *json) {
            return CloudConfig::fromCredentialFields(*parseJson(QByteArray(json)));
        };
        QCOMPARE(config(R"({"endpoint":"https:\/\/s3.amazonaws.com","pathStyle":"TRUE"})").pathStyle, true);
        QCOMPARE(config(R"({"endpoint":"http:\/\/127.0.0.1:9000","pathStyle":"yes"})").pathStyle, false);
        QCOMPARE(config(R"({"endpoint":"http:\/\/127.0.0.1:9000","pathStyle":false})").pathStyle, false);
        QCOMPARE(config(R"({"endpoint":"http:\/\/127.0.0.1:9000"})").pathStyle, true);
        QCOMPARE(config(R"({"endpoint":"https:\/\/s3.amazonaws.com","pathStyle":3})").pathStyle, false);
        QCOMPARE(config(R"({"endpoint":"e"})").region, QStringLiteral("us-east-1"));
        QCOMPARE(config(R"({"endpoint":"e","region":"oss-cn-hangzhou"})").region, QStringLiteral("oss-cn-hangzhou"));
        // A bucket that isn't a string is refused with an exception, not turned into text as
        // CloudCredential does with the port 9000.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, config(R"({"endpoint":"e","bucket":7})"));
    }

    // The code reader has a folder name of its own. The general form is seen with my-app: the
    // hyphen goes, the first letter is capitalised and Mv is put in front, giving MvMyapp. The
    // WebDAV folder trims the code first and starts with a slash.
    void workFolderNames()
    {
        QCOMPARE(MorvikCloudPaths::appDirName(QStringLiteral("reader")), QStringLiteral("DaVerevo"));
        QCOMPARE(MorvikCloudPaths::webdavWorkDir(QStringLiteral(" reader ")), QStringLiteral("/DaVerevo"));
        QCOMPARE(MorvikCloudPaths::appDirName(QStringLiteral("my-app")), QStringLiteral("MvMyapp"));
        // Dropping the hyphens from "--" leaves nothing to build a name from. The exception is
        // caught by hand because its text is checked too: it must carry the message and name the
        // appCode argument.
        try {
            MorvikCloudPaths::appDirName(QStringLiteral("--"));
            QFAIL("an app code without letters was accepted");
        } catch (const std::invalid_argument &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("App 短名不能为空")));
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("appCode")));
        }
    }

    // Two spellings of one server are one identity; a change of server, port,
    // scheme or folder is another.
    void endpointsAreNormalisedForIdentity_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("normalised");
        const QString dav = QStringLiteral("https://dav.example.com/dav");
        QTest::newRow("already normal") << dav << dav;
        QTest::newRow("trailing slashes") << "https://dav.example.com/dav//" << dav;
        QTest::newRow("case of scheme and host") << "HTTPS://Dav.Example.COM/dav/" << dav;
        QTest::newRow("default port") << "https://dav.example.com:443/dav" << dav;
        QTest::newRow("blanks around") << "  https://dav.example.com/dav/ " << dav;
        QTest::newRow("user info, query, fragment") << "https://bob:pw@dav.example.com/dav/?token=t#top" << dav;
        // The segments are resolved before the trailing slash goes: /x/../dav/./ becomes /dav/ and
        // then /dav.
        QTest::newRow("dot segments") << "https://dav.example.com/x/../dav/./" << dav;
        QTest::newRow("no scheme is https") << "dav.example.com/dav" << dav;
        // Scheme and host ignore case by the URL standard, but a path may not, so /DAV and /dav
        // stay two identities.
        QTest::newRow("case of the path kept") << "https://dav.example.com/DAV" << "https://dav.example.com/DAV";
        QTest::newRow("plain http") << "http://dav.example.com/dav" << "http://dav.example.com/dav";
        QTest::newRow("http default port") << "http://nas.lan:80/" << "http://nas.lan";
        // A port is dropped only when it is the default of its own scheme: 80 under http goes, but
        // 443 under http is a different server from plain http and has to stay.
        QTest::newRow("another port kept") << "http://nas.lan:443/" << "http://nas.lan:443";
        // The part before the colon must not be taken for a scheme; the text is a host with a port
        // and gets https like any bare host.
        QTest::newRow("bare host and port") << "minio.local:9000" << "https://minio.local:9000";
        QTest::newRow("IPv6") << "http://[::1]:8080/dav/" << "http://[::1]:8080/dav";
        QTest::newRow("encoded path") << QString::fromUtf8("https://nas.lan/共享/") << "https://nas.lan/%E5%85%B1%E4%BA%AB";
        // An encoded path must come through unchanged. Encoding it again would turn each % into
        // %25, and the two spellings of this folder would no longer match.
        QTest::newRow("already encoded") << "https://nas.lan/%E5%85%B1%E4%BA%AB" << "https://nas.lan/%E5%85%B1%E4%BA%AB";
        // With no host there is nothing to normalise: the blanks go, but the slashes stay, unlike
        // the trailing ones of a real address.
        QTest::newRow("no host") << " https:// " << "https://";
        QTest::newRow("empty") << "" << "";
    }
    void endpointsAreNormalisedForIdentity()
    {
        QFETCH(QString, endpoint);
        QTEST(normalizedEndpoint(endpoint), "normalised");
    }

    // "https://bob:pw@host/" as typed: the name and password fill the account
    // and the secret where those are empty; the address keeps neither.
    void addressCredentialsLeaveTheAddress_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("cleaned");
        // User info is percent-decoded when it moves into the fields, so p%40ss becomes the
        // password p@ss.
        QTest::newRow("webdav, fields empty")
            << R"({"type":"webdav","serverUrl":"https:\/\/bob:p%40ss@nas.lan\/dav"})"
            << R"({"type":"webdav","serverUrl":"https:\/\/nas.lan/dav","username":"bob","password":"p@ss"})";
        // Fields already filled win: the address's password old is discarded, not copied over new,
        // and the address is still cleaned.
        QTest::newRow("webdav, fields filled")
            << R"({"type":"webdav","serverUrl":"https:\/\/bob:old@nas.lan\/dav","username":"bob","password":"new"})"
            << R"({"type":"webdav","serverUrl":"https:\/\/nas.lan/dav","username":"bob","password":"new"})";
        // The username lands after the password because a newly filled field is appended. The rows
        // are compared as dumped text, so the order of fields matters.
        QTest::newRow("webdav, name only")
            << R"({"type":"webdav","serverUrl":"https:\/\/bob@nas.lan","password":"p"})"
            << R"({"type":"webdav","serverUrl":"https:\/\/nas.lan","password":"p","username":"bob"})";
        QTest::newRow("s3 endpoint")
            << R"({"type":"s3","endpoint":"https:\/\/AK:SK@minio.lan:9000","bucket":"b"})"
            << R"({"type":"s3","endpoint":"https:\/\/minio.lan:9000","bucket":"b","accessKey":"AK","secretKey":"SK"})";
        QTest::newRow("nothing to take")
            << R"({"type":"webdav","serverUrl":"https:\/\/nas.lan\/dav","username":"bob"})"
            << R"({"type":"webdav","serverUrl":"https:\/\/nas.lan/dav","username":"bob"})";
        QTest::newRow("baidu untouched") << R"({"type":"baidu","accessToken":"a"})" << R"({"type":"baidu","accessToken":"a"})";
    }
    void addressCredentialsLeaveTheAddress()
    {
        QFETCH(QString, json);
        QFETCH(QString, cleaned);
        const CloudCredential given = credentialFrom(json.toUtf8().constData());
        // The call returns a cleaned copy and leaves the original as it was, so both can be
        // checked below.
        const CloudCredential taken = given.withoutAddressCredentials();
        QCOMPARE(dumpJson(taken.toJson()), dumpJson(credentialFrom(cleaned.toUtf8().constData()).toJson()));
        // Who the credential is never carries the address's password.
        QVERIFY(!given.fingerprint().contains(QLatin1Char('@')));
        QVERIFY(!taken.fingerprint().contains(QLatin1Char('@')));
    }

    // Case and surrounding blanks don't hide plain http, and a private network address is still
    // warned about. Loopback hosts aren't, since that traffic stays on the machine, nor is a bare
    // host, which normalizedEndpoint reads as https.
    void plainHttpIsWarnedAbout()
    {
        QVERIFY(plainHttpWarning(QStringLiteral("http://nas.example.com/dav")));
        QVERIFY(plainHttpWarning(QStringLiteral(" HTTP://192.168.1.5:5005 ")));
        QVERIFY(!plainHttpWarning(QStringLiteral("https://dav.example.com/dav")));
        QVERIFY(!plainHttpWarning(QStringLiteral("http://127.0.0.1:8080/")));
        QVERIFY(!plainHttpWarning(QStringLiteral("http://localhost/dav")));
        QVERIFY(!plainHttpWarning(QStringLiteral("s3.example.com")));
    }

    // The keys are spelled out in full because saved data is found by them: a changed prefix would
    // leave credentials already stored on a device unreachable.
    void keysOfTheApp()
    {
        QCOMPARE(kKey, QStringLiteral("morvik_account_cloud_credential_1023"));
        QCOMPARE(CloudCredentialKeys::confirmed(QStringLiteral("1023")), QStringLiteral("morvik_account_cloud_confirmed_1023"));
        QCOMPARE(CloudCredentialKeys::config(QStringLiteral("1023")), QStringLiteral("morvik_account_cloud_config_1023"));
    }

    void secretsLiveOnlyInTheCredentialStore()
    {
        kittest::KitFixture kit;
        SecureCredentialStore store(*kit.preferences, kit.credentials);
        const QString json = QStringLiteral(R"({"type":"s3","endpoint":"e","accessKey":"AK","secretKey":"SK","bucket":"b"})");
        QVERIFY(kittest::settle(store.write(kKey, json)).ok());
        // The preferences keep everything but secretKey, in the original order. The secret goes to
        // the credential store under the same key, as a small JSON object of its own.
        QCOMPARE(kit.preferences->getString(kKey), std::optional<QString>(
                                                       QStringLiteral(R"({"type":"s3","endpoint":"e","accessKey":"AK","bucket":"b"})")));
        QCOMPARE(kit.credentials.values().value(kKey), QStringLiteral(R"({"secretKey":"SK"})"));
        // Reading joins the two halves again; without secretKey the credential wouldn't be
        // complete. The result wraps an optional text, so a key that was never stored is a
        // successful read with no value, as the last check of this test shows.
        const auto read = kittest::settle(store.read(kKey));
        QVERIFY(read.ok());
        QVERIFY(CloudCredential::fromJson(*parseJson(read.value->value().toUtf8())).isComplete());

        // A credential without secrets leaves none behind.
        QVERIFY(kittest::settle(store.write(kKey, QStringLiteral(R"({"type":"baidu"})"))).ok());
        QVERIFY(!kit.credentials.values().contains(kKey));
        // A store that refuses the secret keeps the old credential whole.
        QVERIFY(kittest::settle(store.write(kKey, json)).ok());
        kit.credentials.setFailing(true);
        // The refused credential has no accessKey, so finding that name in the preferences
        // afterwards proves the s3 text wasn't overwritten. Otherwise a new address would end up
        // beside an old secret.
        QVERIFY(!kittest::settle(store.write(kKey, QStringLiteral(R"({"type":"webdav","password":"new"})"))).ok());
        kit.credentials.setFailing(false);
        QVERIFY(kit.preferences->getString(kKey)->contains(QStringLiteral("\"accessKey\"")));

        QVERIFY(kittest::settle(store.remove(kKey)).ok());
        QVERIFY(!kit.preferences->contains(kKey));
        QVERIFY(!kit.credentials.values().contains(kKey));
        QVERIFY(!kittest::settle(store.read(kKey)).value->has_value());
    }

    void secretsOfAnEarlierInstallationMove()
    {
        kittest::KitFixture kit;
        SecureCredentialStore store(*kit.preferences, kit.credentials);
        // Built from pieces: the tools that read this file take "//" in a raw string for a comment.
        const QString whole = QStringLiteral("{\"type\":\"webdav\",\"serverUrl\":\"https:/")
                              + QStringLiteral("/d.x.com\",\"username\":\"u\",\"password\":\"pw\"}");
        // Written straight to the preferences, past the store, to plant the older form in which
        // the password sits in the same text as the rest.
        QCoro::waitFor(kit.preferences->setString(kKey, whole));

        // While the keyring refuses, nothing moves and the credential still reads whole.
        kit.credentials.setFailing(true);
        auto read = kittest::settle(store.read(kKey));
        QVERIFY(read.ok());
        QCOMPARE(read.value->value(), whole);
        QCOMPARE(kit.preferences->getString(kKey), std::optional<QString>(whole));
        kit.credentials.setFailing(false);

        // This read moves the password to the keyring, yet returns the same text as before. The
        // one after it has to join both halves and still match the whole character for character.
        read = kittest::settle(store.read(kKey));
        QVERIFY(read.ok());
        QCOMPARE(read.value->value(), whole);
        QVERIFY(!kit.preferences->getString(kKey)->contains(QStringLiteral("pw")));
        QCOMPARE(kit.credentials.values().value(kKey), QStringLiteral(R"({"password":"pw"})"));
        QCOMPARE(kittest::settle(store.read(kKey)).value->value(), whole);

        // An address typed with its user name and password: the password
        // leaves the preferences for the keyring, at the first read.
        const QString typed = QStringLiteral("{\"type\":\"webdav\",\"serverUrl\":\"https:/")
                              + QStringLiteral("/bob:s3cret@d.x.com/dav\"}");
        // Clears the password pw left in the keyring by the steps above, so that it can't mix with
        // the credential planted next.
        QVERIFY(kittest::settle(store.remove(kKey)).ok());
        QCoro::waitFor(kit.preferences->setString(kKey, typed));
        const CloudCredential cleaned = CloudCredential::fromJson(*parseJson(kittest::settle(store.read(kKey)).value->value().toUtf8()));
        QCOMPARE(cleaned.text("serverUrl"), QStringLiteral("https:/") + QStringLiteral("/d.x.com/dav"));
        QCOMPARE(cleaned.text("username"), QStringLiteral("bob"));
        QCOMPARE(cleaned.text("password"), QStringLiteral("s3cret"));
        QVERIFY(!kit.preferences->getString(kKey)->contains(QStringLiteral("s3cret")));
        // Only the password counts as a secret. The username taken from the address stays in the
        // preferences.
        QCOMPARE(kit.credentials.values().value(kKey), QStringLiteral(R"({"password":"s3cret"})"));
        // Nor does a write leave one there.
        QVERIFY(kittest::settle(store.write(kKey, typed)).ok());
        QVERIFY(!kit.preferences->getString(kKey)->contains(QStringLiteral("s3cret")));

        // Text that is not an object passes through for the caller to reject.
        QCoro::waitFor(kit.preferences->setString(kKey, QStringLiteral("[1]")));
        QCOMPARE(kittest::settle(store.read(kKey)).value->value(), QStringLiteral("[1]"));
        // Reading hands such text on, but writing refuses it: without an object there are no
        // fields to split into secret and plain.
        QVERIFY(!kittest::settle(store.write(kKey, QStringLiteral("[1]"))).ok());
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the meta-object code for the class would be missing. It has to come after the class
// definition.
WRENLY_TEST(CloudCredentialTest)
#include "cloud_credential_test.moc"
