/*
 * Checks how secrets kept in clear in the preferences move to a credential store, and what happens
 * when that store fails. Both tests seed the same preferences, run the migration over the same
 * list and then read the file from disk, so a secret left there is seen even if the cache has
 * dropped it. Seeded secrets contain the marker 明文, and one search for it finds them all.
 */
#include "test_registry.h"

#include "platform/memory_credential_store.h"
#include "platform/plain_secret_migration.h"
#include "platform/preferences.h"

#include <QTemporaryDir>

using namespace morvik;

namespace {

// Each entry gives the preference key, the fields to take out of its JSON, the name in the store,
// the stored form and the label shown to the user. The text form stores the bare value, while the
// object form stores the fields as JSON under their own names.
std::vector<PlainSecret> secrets()
{
    return {{QStringLiteral("session"), {QStringLiteral("token")}, QStringLiteral("session_token"), PlainSecret::Form::text,
             QStringLiteral("登录凭证")},
            {QStringLiteral("cloud"), {QStringLiteral("password"), QStringLiteral("secretKey")}, QStringLiteral("cloud"),
             PlainSecret::Form::object, QStringLiteral("云盘密码或密钥")},
            {QStringLiteral("settings"), {QStringLiteral("aiApiKey")}, QStringLiteral("ai_key"), PlainSecret::Form::text,
             QStringLiteral("AI 密钥")}};
}

QByteArray fileText(Preferences &preferences)
{
    // Changes are written in the background, so without this flush the file could still hold older
    // text.
    preferences.flushBlocking(5000);
    QFile file(preferences.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Secrets an earlier installation kept in clear in the preferences file.
class PlainSecretMigrationTest : public QObject
{
    Q_OBJECT

    void seed(Preferences &preferences)
    {
        QCoro::waitFor(preferences.setString(QStringLiteral("session"), QStringLiteral("{\"userid\":\"u1\",\"token\":\"tok-明文\"}")));
        // There is no secretKey here although the list names it, so a missing field must be passed
        // over.
        QCoro::waitFor(preferences.setString(QStringLiteral("cloud"),
                                             QStringLiteral("{\"type\":\"webdav\",\"serverUrl\":\"https://dav.example\",\"password\":\"pw-明文\"}")));
        // An empty key is no secret and asks nothing of the user.
        QCoro::waitFor(preferences.setString(QStringLiteral("settings"), QStringLiteral("{\"aiModel\":\"m\",\"aiApiKey\":\"\"}")));
    }

private Q_SLOTS:
    void secretsMoveToAStoreThatKeepsThem()
    {
        QTemporaryDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
        seed(preferences);
        MemoryCredentialStore store;
        // The store already holds an entry under this name; the migration must add the password to
        // it and not replace it.
        QCoro::waitFor(store.write(QStringLiteral("cloud"), QStringLiteral("{\"refreshToken\":\"kept\"}")));

        PlainSecretMigration migration(preferences, store);
        QCOMPARE(QCoro::waitFor(migration.run(secrets())), QStringList());
        const QByteArray text = fileText(preferences);
        QVERIFY(!text.contains("明文"));
        // The empty key is removed from the file as well, though nothing is stored for it.
        QVERIFY(!text.contains("aiApiKey"));
        // These also prove that the file was read, since an empty text would pass the two checks
        // above.
        QVERIFY(text.contains("dav.example") && text.contains("u1") && text.contains("aiModel"));
        QCOMPARE(store.values().value(QStringLiteral("session_token")), QStringLiteral("tok-明文"));
        QCOMPARE(store.values().value(QStringLiteral("cloud")), QStringLiteral("{\"refreshToken\":\"kept\",\"password\":\"pw-明文\"}"));
        QVERIFY(!store.values().contains(QStringLiteral("ai_key")));
    }

    // Without a Secret Service they stayed in clear for good.
    void withoutAStoreSecretsAreClearedAndTheUserAskedAgain()
    {
        QTemporaryDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
        seed(preferences);
        MemoryCredentialStore store;
        store.setFailing(true);

        PlainSecretMigration migration(preferences, store);
        const QStringList cleared = QCoro::waitFor(migration.run(secrets()));
        // The labels come in the order of the list. The AI key is absent because its value was
        // empty.
        QCOMPARE(cleared, (QStringList{QStringLiteral("登录凭证"), QStringLiteral("云盘密码或密钥")}));
        const QByteArray text = fileText(preferences);
        // The secret goes from the file even though the store could not take it, which is why the
        // user has to enter it again.
        QVERIFY(!text.contains("明文"));
        QVERIFY(text.contains("dav.example") && text.contains("u1"));
        QCOMPARE(PlainSecretMigration::reEntryMessage(cleared),
                 QStringLiteral("未找到系统钥匙串（Secret Service），为免泄露，旧版本以明文保存的登录凭证、云盘密码或密钥已从配置文件中清除，请重新输入。"));
        // Once cleared there is nothing to ask for again.
        QCOMPARE(QCoro::waitFor(migration.run(secrets())), QStringList());
    }
};

WRENLY_TEST(PlainSecretMigrationTest)
#include "plain_secret_migration_test.moc"
