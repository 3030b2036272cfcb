/*
 * Holds the in-memory store and the system keyring store to one shared contract, and checks how
 * each behaves when it cannot work. The stores return coroutines, so await runs one to its end and
 * passes on its result or exception, and errorOf builds on that to turn an expected failure into
 * its message. The contract run on the real keyring is skipped unless the environment asks for it.
 */
#include "test_registry.h"

#include "platform/keychain_credential_store.h"
#include "platform/memory_credential_store.h"

#include <QTemporaryDir>
#include <QUuid>

#include <exception>

using namespace morvik;

namespace {

// QCoro::waitFor never returns when the task throws; this rethrows instead, so
// a failing store fails the test rather than hanging it.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        // The task and the error slot are passed as parameters, not captured: a coroutine keeps
        // its parameters in its own frame, while captures would stay in the temporary lambda. The
        // reference to error stays valid because waitFor blocks this function until the wrapper
        // ends.
        QCoro::waitFor([](QCoro::Task<> inner, std::exception_ptr &caught) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                caught = std::current_exception();
            }
        }(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        // The optional lets the wrapper finish without a T after an exception. For read, T is
        // itself an optional, so an empty outer value means it threw and an empty inner one means
        // no entry.
        auto result = QCoro::waitFor(
            [](QCoro::Task<T> inner, std::exception_ptr &caught) -> QCoro::Task<std::optional<T>> {
                try {
                    co_return co_await std::move(inner);
                } catch (...) {
                    caught = std::current_exception();
                    co_return std::nullopt;
                }
            }(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
        // With no error caught the wrapper returned a value, so the dereference is valid.
        return std::move(*result);
    }
}

// The message of the CredentialStoreError the task ends with; nullopt when it succeeds.
template<typename T>
std::optional<QString> errorOf(QCoro::Task<T> task)
{
    try {
        // The result is dropped, since only failure matters here. An exception of another type is
        // not caught and reaches the test.
        await(std::move(task));
    } catch (const CredentialStoreError &error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

using Secret = std::optional<QString>;

// What every CredentialStore promises, checked on keys that start with `prefix`.
void checkContract(CredentialStore &store, const QString &prefix)
{
    const QString token = prefix + QStringLiteral("token");
    const QString other = prefix + QStringLiteral("密钥");
    // Quotes, a line break and non-ASCII text would expose a store that escapes or encodes values
    // wrongly.
    const QString first = QStringLiteral("第一个 secret \"quoted\" \n line");

    // A missing key reads as nullopt and is not an error, so the keys under this prefix must be
    // unused at the start.
    QCOMPARE(await(store.read(token)), Secret());
    await(store.write(token, first));
    await(store.write(other, QStringLiteral("other")));
    QCOMPARE(await(store.read(token)), Secret(first));

    await(store.write(token, QStringLiteral("second")));
    QCOMPARE(await(store.read(token)), Secret(QStringLiteral("second")));

    await(store.remove(token));
    QCOMPARE(await(store.read(token)), Secret());
    // Two keys are kept so that removing one can be seen to leave the other alone.
    QCOMPARE(await(store.read(other)), Secret(QStringLiteral("other")));
    // Removing what is not there succeeds.
    await(store.remove(token));
    // The contract cleans up after itself, so no entry stays behind in a real keyring and the
    // memory test can expect an empty store.
    await(store.remove(other));
    QCOMPARE(await(store.read(other)), Secret());
}

} // namespace

class CredentialStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void memoryStoreKeepsTheContract()
    {
        MemoryCredentialStore store;
        checkContract(store, QString());
        QVERIFY(store.values().isEmpty());
    }

    void failingMemoryStoreThrowsAndKeepsItsValues()
    {
        MemoryCredentialStore store;
        const QString secret = QStringLiteral("hunter2-令牌");
        await(store.write(QStringLiteral("token"), secret));
        store.setFailing(true);
        // Each operation runs to its end while the list is built, so all three have failed before
        // the first check. The messages must not repeat the secret, as they may end up in logs.
        for (const std::optional<QString> &error :
             {errorOf(store.read(QStringLiteral("token"))), errorOf(store.write(QStringLiteral("token"), secret)),
              errorOf(store.remove(QStringLiteral("token")))}) {
            QVERIFY(error.has_value());
            QVERIFY2(!error->contains(secret), qPrintable(*error));
        }
        store.setFailing(false);
        // Reading the value back shows that the failed remove did not delete it.
        QCOMPARE(await(store.read(QStringLiteral("token"))), Secret(secret));
    }

    void keychainWithoutASecretServiceThrowsWithoutTheSecret()
    {
        // A bus address nothing listens on: no keyring, the user's included, is reachable.
        QTemporaryDir dir;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath(QStringLiteral("no-bus")).toUtf8());
        KeychainCredentialStore store(QStringLiteral("WrenlyTest"));
        const QString secret = QStringLiteral("hunter2-令牌");
        // Read has to throw here too: returning nullopt would make an unreachable keyring look
        // like a missing entry.
        for (const std::optional<QString> &error :
             {errorOf(store.write(QStringLiteral("token"), secret)), errorOf(store.read(QStringLiteral("token"))),
              errorOf(store.remove(QStringLiteral("token")))}) {
            QVERIFY(error.has_value());
            QVERIFY2(!error->contains(secret), qPrintable(*error));
        }
    }
};

class KeychainIntegrationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips the whole class, so without the variable set to exactly 1
        // no test touches a keyring.
        if (qEnvironmentVariable("WRENLY_PRIVATE_KEYRING") != QLatin1String("1")) {
            QSKIP("needs the private keyring of testing/run_with_keyring.sh");
        }
    }

    void secretLifecycleInTheSystemKeyring()
    {
        KeychainCredentialStore store(QStringLiteral("WrenlyTest"));
        // The random prefix gives every run unused keys, which the contract's first read relies
        // on, and keeps it away from entries already stored.
        checkContract(store, QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/'));
    }
};

WRENLY_TEST(CredentialStoreTest)
WRENLY_TEST(KeychainIntegrationTest)
#include "credential_store_test.moc"
