/*
 * Checks what the provider adapters tell the user interface: masked account names, the host behind
 * a credential, and the form fields and presets. No server is started; the adapters are built on
 * the spot and asked directly. The registry is static state shared by the tests, so the one that
 * registers adapters leans on cleanup() to restore the built-in pair.
 */
#include "test_registry.h"

#include "cloud/cloud_provider_registry.h"
#include "cloud/s3_provider_adapter.h"
#include "cloud/webdav_provider_adapter.h"

using namespace morvik;

namespace {

// The id is fixed while the name varies, so two instances clash in the registry and can still be
// told apart afterwards.
class FakeBaiduAdapter final : public CloudProviderAdapter
{
public:
    explicit FakeBaiduAdapter(QString name)
        : m_name(std::move(name))
    {
    }
    QString id() const override { return QStringLiteral("baidu"); }
    QString displayName() const override { return m_name; }
    QList<CloudFieldDescriptor> fields() const override { return {}; }

private:
    QString m_name;
};

// Keeps the registry's own order, so comparisons with this list check position as well as content.
QStringList ids()
{
    QStringList list;
    for (const auto &adapter : CloudProviderRegistry::all()) {
        list.append(adapter->id());
    }
    return list;
}

} // namespace

class CloudProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after each test function and data row; without it "baidu" would stay
    // registered and break a later check of the built-in ids.
    void cleanup() { CloudProviderRegistry::reset(); }

    void maskAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("masked");
        QTest::newRow("e-mail") << "alice@example.com" << "al***@example.com";
        // Three characters are too few to show two at each end, so one is left.
        QTest::newRow("short") << "bob" << "b***";
        QTest::newRow("plain") << "abcdef" << "ab***ef";
        // With one character before the "@" this is not masked as an address but as plain text:
        // "a@", the stars, then "ef".
        QTest::newRow("@ too early") << "a@bcdef" << "a@***ef";
        QTest::newRow("@ at the end") << "abcde@" << "ab***e@";
        QTest::newRow("empty") << "" << "";
    }
    void maskAccount()
    {
        QFETCH(QString, account);
        QTEST(WebDavProviderAdapter().maskAccount(account), "masked");
    }

    void hostOfShowsTheHostName()
    {
        const WebDavProviderAdapter webdav;
        const S3ProviderAdapter s3;
        QCOMPARE(webdav.hostOf(CloudCredential(QStringLiteral("webdav"),
                                               OrderedJson{{"serverUrl", "https://dav.jianguoyun.com/dav/"}})),
                 QStringLiteral("dav.jianguoyun.com"));
        // An endpoint without a scheme must still parse, and the port is dropped.
        QCOMPARE(s3.hostOf(CloudCredential(QStringLiteral("s3"), OrderedJson{{"endpoint", "minio.lan:9000"}})),
                 QStringLiteral("minio.lan"));
        QCOMPARE(s3.hostOf(CloudCredential(QStringLiteral("s3"), OrderedJson::object())), QString());
    }

    void formsDescribeTheirFields()
    {
        const WebDavProviderAdapter webdav;
        QCOMPARE(webdav.displayName(), QStringLiteral("WebDAV"));
        QCOMPARE(webdav.fields().size(), 3);
        // The fields are checked by position, so reordering the form breaks this test.
        QCOMPARE(webdav.fields().at(2).key, QStringLiteral("password"));
        QVERIFY(webdav.fields().at(2).obscure);
        QCOMPARE(webdav.presets().size(), 1);
        QCOMPARE(webdav.presets().first().label, QStringLiteral("坚果云"));
        QVERIFY(!webdav.oauthFlow());

        const S3ProviderAdapter s3;
        QCOMPARE(s3.displayName(), QStringLiteral("S3 对象存储"));
        QStringList keys;
        for (const auto &field : s3.fields()) {
            keys.append(field.key);
        }
        QCOMPARE(keys, (QStringList{"endpoint", "accessKey", "secretKey", "bucket", "region", "pathStyle"}));
        QVERIFY(s3.fields().at(2).obscure);
        QVERIFY(s3.presets().isEmpty());
    }

    void registryKeepsOneAdapterPerId()
    {
        QCOMPARE(ids(), (QStringList{"webdav", "s3"}));
        CloudProviderRegistry::registerAdapter(std::make_shared<FakeBaiduAdapter>(QStringLiteral("first")));
        // The same id replaces the first adapter instead of adding a fourth entry.
        CloudProviderRegistry::registerAdapter(std::make_shared<FakeBaiduAdapter>(QStringLiteral("second")));
        QCOMPARE(ids(), (QStringList{"webdav", "s3", "baidu"}));
        QCOMPARE(CloudProviderRegistry::byId(QStringLiteral("baidu"))->displayName(), QStringLiteral("second"));
        QVERIFY(!CloudProviderRegistry::byId(QStringLiteral("ftp")));

        // Emptying the caller's list must leave the registry's three adapters in place.
        auto copy = CloudProviderRegistry::all();
        copy.clear();
        QCOMPARE(CloudProviderRegistry::all().size(), 3);
    }
};

WRENLY_TEST(CloudProviderTest)
#include "cloud_provider_test.moc"
