/*
 * Checks how the services cope with null lists in an answer, with requests sent too early, and
 * with a login that fails while the stored session is still being read. Each test builds its own
 * fixture and services as locals, so nothing carries over between tests and later objects are
 * destroyed before the ones they use.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "network/http_host.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "services/account_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "services/stats_policy.h"

#include <QCoro/QCoroTimer>

using namespace morvik;
using namespace std::chrono_literals;
using wrenly::testing::FakeHttpServer;

namespace {

// A keyring that takes its time to answer, as one that asks to be unlocked.
class SlowCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Long enough for a login to be answered while the read is still pending. The key is taken
        // by value, so it survives the suspension.
        co_await QCoro::sleepFor(300ms);
        co_return co_await m_memory.read(key);
    }
    // Writes and removals pass straight through; only reads are slow.
    QCoro::Task<> write(QString key, QString value) override { return m_memory.write(key, value); }
    QCoro::Task<> remove(QString key) override { return m_memory.remove(key); }

private:
    MemoryCredentialStore m_memory;
};

} // namespace

// Faults of the kit's services found by a careless server and a quick user.
class KitHardeningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nullListsInTheRemoteConfigurationCountAsAbsent()
    {
        kittest::KitFixture f;
        HttpHost host(f.config.apiBaseUrl);
        StatsPolicy stats(PackageInfo{.packageName = QStringLiteral("com.wrenly.reader")});
        ConfigService service(f.config, host.client(), *f.preferences, f.clock, stats);
        // Both lists are present but null, next to a valid version, so the test also shows that
        // the rest of the answer is still used.
        f.server.enqueue("POST", "/api/app/config",
                         FakeHttpServer::Response::json(R"({"code":600,"msg":"ok","data":{"activities":null,)"
                                                        R"("otherApps":null,"version":{"name":"0.4.0","code":60}}})"));
        const auto outcome = kittest::settle(service.refresh(std::nullopt, std::nullopt));
        QVERIFY2(outcome.ok(), qPrintable(wrenly::testing::errorText(outcome)));
        QVERIFY(outcome.value->activities.empty());
        QVERIFY(outcome.value->otherApps.empty());
        QCOMPARE(outcome.value->version->code, qint64(60));
    }

    // The configuration request carries the device id: nothing may send it
    // before a screen (after the privacy consent) asks for the configuration.
    void remoteConfigurationWaitsUntilAsked()
    {
        kittest::KitFixture f;
        // Answers requests for which nothing was queued, so an early one would be recorded
        // whatever its path.
        f.server.setFallback([](const auto &) { return FakeHttpServer::Response::json(R"({"code":600,"data":{"a":1}})"); });
        ProviderContainer container(f.config, KitPlatform{*f.preferences, f.credentials, f.clock, PackageInfo{}});
        // Runs the event loop for a while, giving anything started by the constructor time to
        // reach the server.
        QTest::qWait(300);
        QVERIFY(f.server.requests().empty());
        container.appConfig();
        // The request goes out asynchronously after appConfig(), so the count is polled.
        QTRY_COMPARE(f.server.requestsTo("/api/app/config").size(), size_t(1));
    }

    void failedLoginWhileTheStoredSessionIsReadKeepsIt()
    {
        kittest::KitFixture f;
        HttpHost host(f.config.apiBaseUrl);
        SlowCredentialStore credentials;
        SessionStorage storage(*f.preferences, credentials, f.clock, QStringLiteral("1023"));
        // Stored before the notifier exists, so its initial read has a session to find.
        QCoro::waitFor(storage.saveSession(
            AccountSession{.userid = QStringLiteral("u1"), .email = QStringLiteral("a@x.com"), .token = QStringLiteral("t")}));
        AccountService service(f.config, host.client(), storage);
        f.server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(R"({"code":601,"msg":"密码错误"})"));

        SessionNotifier notifier(service);
        QVERIFY(notifier.isLoading());
        // The refusal arrives while the slow read is still running. It must neither end the
        // loading with an empty session nor make the notifier ignore the stored one.
        const auto login = kittest::settle(notifier.login(QStringLiteral("b@x.com"), QStringLiteral("bad")));
        QCOMPARE(wrenly::testing::errorText(login), QStringLiteral("密码错误"));
        QTRY_VERIFY(!notifier.isLoading());
        QCOMPARE(notifier.state(), SessionNotifier::State::Data);
        // The stored account is shown, not the one whose login failed.
        QCOMPARE(notifier.email(), QStringLiteral("a@x.com"));
        QCOMPARE(notifier.session()->token, QStringLiteral("t"));
    }
};

WRENLY_TEST(KitHardeningTest)
#include "kit_hardening_test.moc"
