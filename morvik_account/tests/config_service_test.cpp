/*
 * Runs ConfigService against a local fake HTTP server and checks when it sends a request, when it
 * reuses an answer, what it keeps in memory and on disk, and which answers it refuses. A fresh
 * fixture, HTTP host, stats policy and service are built for every test, so request counts and
 * stored copies start from nothing. Time passes for the service through the fixture's clock, which
 * the tests advance by hand. Later tests cover version parsing, email masking, the debug package
 * and the notifier that shows the config.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "network/http_host.h"
#include "platform/platform_identity.h"
#include "providers/app_config_notifier.h"
#include "providers/session_notifier.h"
#include "services/account_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "services/stats_policy.h"

using namespace morvik;
using namespace std::chrono_literals;
using wrenly::testing::FakeHttpServer;

namespace {

// Version code and maxViews are text here, yet the tests expect the numbers 60 and 3, so parsing
// has to accept numeric strings.
const char *kConfigAnswer =
    R"({"code":600,"msg":"ok","data":{"version":{"name":"0.4.0","code":"60","marketUrl":"https://x/d"},)"
    R"("activities":[{"id":"c1","type":"promo","maxViews":"3"}],)"
    R"("session":{"objectId":"s1","userid":"u1","email":"a@x.com","token":"tok"},)"
    R"("otherApps":{"data":[{"name":"Other","link":"https://o"}]}}})";

const char *kOldAnswer = R"({"code":601,"msg":"old","data":{"activities":[]}})";
const char *kEmptyData = R"({"code":600,"data":{}})";
// Answers the service must refuse without touching its copies.
const char *const kRefusedAnswers[] = {kEmptyData, R"({"code":600})", "[1]", R"({"code":600,"data":{"activities":5}})"};

// The delay keeps a request open long enough for a second refresh to start while the first is
// still unanswered.
FakeHttpServer::Response slowly(FakeHttpServer::Response response, int ms)
{
    response.delayMs = ms;
    return response;
}

} // namespace

class ConfigServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    // These are declared in the order they are built from one another, so the service is destroyed
    // before what it was given.
    std::unique_ptr<HttpHost> host;
    std::unique_ptr<StatsPolicy> stats;
    std::unique_ptr<ConfigService> service;

    // The part before the @ is a single letter, which is why the log expected below shows the
    // address as ***.
    std::optional<QString> email() const { return QStringLiteral("a@x.com"); }

    // Calling this again within a test imitates a restart: the new service has nothing in memory
    // but reads the same preferences.
    std::unique_ptr<ConfigService> makeService()
    {
        return std::make_unique<ConfigService>(f->config, host->client(), *f->preferences, f->clock, *stats);
    }

    size_t configRequests() const { return f->server.requestsTo("/api/app/config").size(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        host = std::make_unique<HttpHost>(f->config.apiBaseUrl);
        stats = std::make_unique<StatsPolicy>(PackageInfo{.packageName = QStringLiteral("com.wrenly.reader")});
        service = makeService();
        // This is the standing answer; a test that needs another one queues it with enqueue or
        // replaces the handler.
        f->server.setHandler("POST", "/api/app/config",
                             [](const auto &) { return slowly(FakeHttpServer::Response::json(kConfigAnswer), 200); });
    }
    void cleanup()
    {
        // Teardown runs in the reverse of the build order, because the service was built from the
        // other three.
        service.reset();
        stats.reset();
        host.reset();
        f.reset();
    }

    void concurrentRefreshesShareOneRequestAndTheWindowReusesIt()
    {
        // Both refreshes start before either is awaited, so the second finds the first in flight
        // and has to join it.
        auto first = kittest::capture(service->refresh(email(), QStringLiteral("dev1")));
        auto second = kittest::capture(service->refresh(email(), QStringLiteral("dev1")));
        const auto a = QCoro::waitFor(std::move(first));
        const auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a.ok() && b.ok());
        QCOMPARE(configRequests(), size_t(1));
        QCOMPARE(a.value->session->userid, QStringLiteral("u1"));
        QCOMPARE(b.value->version->code, qint64(60));

        // Five seconds on, the same email and device still fall inside the fetch window, so the
        // count stays at 1.
        f->clock.advance(5s);
        const auto reused = kittest::settle(service->refresh(email(), QStringLiteral("dev1")));
        QCOMPARE(configRequests(), size_t(1));
        QCOMPARE(reused.value->session->userid, QStringLiteral("u1"));

        // The clock has not moved, but a different device, and then a different email, each cost a
        // request: an answer is reused only for the same pair.
        QVERIFY(kittest::settle(service->refresh(email(), QStringLiteral("dev2"))).ok());
        QCOMPARE(configRequests(), size_t(2));
        QVERIFY(kittest::settle(service->refresh(QStringLiteral("b@x.com"), QStringLiteral("dev2"))).ok());
        QCOMPARE(configRequests(), size_t(3));

        // The clock now stands 26 s after the first answer for this email and device, and a fourth
        // request is expected.
        f->clock.advance(21s);
        QVERIFY(kittest::settle(service->refresh(email(), QStringLiteral("dev1"))).ok());
        QCOMPARE(configRequests(), size_t(4));

        const QStringList messages = f->logMessages(QStringLiteral("ConfigService"));
        QVERIFY(messages.contains(QStringLiteral("config request deduped (joined in-flight request)")));
        QVERIFY(messages.contains(QStringLiteral("config request deduped (within fetch window)")));
        // The summary is built from kConfigAnswer: 0.4.0 and 60 give version=0.4.0/60, and the one
        // activity gives campaigns=1[c1:promo]. Session and update link are logged only as
        // present, never by content.
        QVERIFY(messages.contains(QStringLiteral(
            "config loaded appId=1023, code=600, msg=ok, hasSession=true, version=0.4.0/60, updateUrl=present, "
            "campaigns=1[c1:promo]")));
        QVERIFY(messages.contains(QStringLiteral(
            "request app config appId=1023, versionCode=50, email=***, deviceId=present")));
    }

    void anotherUserNeverJoinsARequestInFlight()
    {
        // The device is the same and only the email differs. Sharing the request here would hand
        // one user the session of the other.
        auto mine = kittest::capture(service->refresh(email(), QStringLiteral("dev1")));
        auto theirs = kittest::capture(service->refresh(QStringLiteral("b@x.com"), QStringLiteral("dev1")));
        QVERIFY(QCoro::waitFor(std::move(mine)).ok());
        QVERIFY(QCoro::waitFor(std::move(theirs)).ok());
        QCOMPARE(configRequests(), size_t(2));
    }

    void requestCarriesTheAppAndThePlatform()
    {
        QVERIFY(kittest::settle(service->refresh(email(), QStringLiteral("dev1"))).ok());
        const auto request = f->server.requestsTo("/api/app/config").at(0);
        // The whole body is compared, so a field that is added, dropped or reordered fails the
        // test. The @ has to arrive as %40, and the platform name is sent twice.
        QCOMPARE(QString::fromStdString(request.body),
                 QStringLiteral("appId=1023&email=a%40x.com&deviceId=dev1&requestVersion=50&from=") + platformName()
                     + QStringLiteral("&deviceType=") + platformName());
    }

    void cachedCopiesNeverHoldTheSession()
    {
        QVERIFY(kittest::settle(service->refresh(email(), QStringLiteral("dev1"))).ok());
        const QString disk = *f->preferences->getString(QStringLiteral("morvik_account_app_config_1023"));
        // Both the field name and the token's value are searched for, so a token stored under
        // another name would be noticed too.
        QVERIFY(!disk.contains(QStringLiteral("session")));
        QVERIFY(!disk.contains(QStringLiteral("tok")));
        QVERIFY(!service->getCachedConfig()->session);

        auto restarted = makeService();
        // The count stays at 1 because the new service answers from disk. That copy is parsed
        // again, so maxViews must still come out as 3.
        const auto cached = kittest::settle(restarted->getConfig(std::nullopt, std::nullopt));
        QCOMPARE(configRequests(), size_t(1));
        QCOMPARE(cached.value->statusCode, qint64(600));
        QCOMPARE(cached.value->activities.at(0).maxViews, qint64(3));
        QCOMPARE(cached.value->otherApps.at(0).name, QStringLiteral("Other"));
        QVERIFY(!cached.value->session);
        QVERIFY(f->logMessages(QStringLiteral("ConfigService")).contains(QStringLiteral("use disk cached config appId=1023")));
    }

    void answerIsJudgedByItsDataNotItsCode()
    {
        // Code 601 is accepted because its data holds an activities list, while the refused
        // answers include code 600 with empty data.
        f->server.enqueue("POST", "/api/app/config",
                          FakeHttpServer::Response::json(kOldAnswer));
        const auto accepted = kittest::settle(service->refresh(std::nullopt, std::nullopt));
        QCOMPARE(accepted.value->statusCode, qint64(601));
        const QString disk = *f->preferences->getString(service->diskKey());

        // This leaves the fetch window of the accepted answer; otherwise the refreshes below would
        // reuse it and never see the bad bodies.
        f->clock.advance(30s);
        for (const char *body : kRefusedAnswers) {
            f->server.enqueue("POST", "/api/app/config", FakeHttpServer::Response::json(body));
            // The clock stands still during the loop, so a refused answer must not open a window
            // of its own, or the next body would go unread.
            const auto refused = kittest::settle(service->refresh(std::nullopt, std::nullopt));
            QVERIFY2(!refused.ok(), body);
            QCOMPARE(*f->preferences->getString(service->diskKey()), disk);
        }
        f->server.enqueue("POST", "/api/app/config", FakeHttpServer::Response::json(kEmptyData));
        const auto refused = kittest::settle(service->refresh(std::nullopt, std::nullopt));
        QCOMPARE(QString::fromUtf8(kittest::errorOf<ConfigLoadError>(refused)->what()),
                 QStringLiteral("Failed to load app config: code=600"));
        // The copy in memory is still the accepted 601 answer after five refusals.
        QCOMPARE(service->getCachedConfig()->statusCode, qint64(601));
    }

    void versionOfferRules()
    {
        const auto offer = [](OrderedJson json) { return AppVersionConfig::fromJson(json); };
        const AppVersionConfig textual = offer({{"code", "12"}, {"enable", "0"}});
        QCOMPARE(textual.code, qint64(12));
        QVERIFY(!textual.enable);
        QVERIFY(offer({{"enable", "yes"}}).enable);
        // An empty urlType counts as a landing page, and the match is case-sensitive: DIRECT is
        // one too, while direct is not.
        QVERIFY(offer({{"urlType", ""}}).isLandingUrl());
        QVERIFY(offer({{"urlType", "DIRECT"}}).isLandingUrl());
        QVERIFY(!offer({{"urlType", "direct"}}).isLandingUrl());
        // With no enable field the offer counts as enabled. Code 12 prompts version 11 but not 12,
        // and a current version of 0 gets no prompt although it is lower.
        const AppVersionConfig apkOnly = offer({{"code", 12}, {"apkUrl", "https://x/a.zip"}});
        QVERIFY(apkOnly.shouldPrompt(11));
        QVERIFY(!apkOnly.shouldPrompt(12));
        QVERIFY(!apkOnly.shouldPrompt(0));
        QVERIFY(!offer({{"code", 12}, {"apkUrl", "https://x/a.zip"}, {"enable", false}}).shouldPrompt(11));
        // A newer code alone is not enough: without any link there is nothing to offer.
        QVERIFY(!offer({{"code", 12}}).shouldPrompt(11));
        // 1e40 is far beyond the qint64 range, where a plain cast would be undefined behaviour, so
        // the code falls back to 0.
        QCOMPARE(offer({{"code", 1e40}}).code, qint64(0));
    }

    void emailMasking()
    {
        QCOMPARE(ConfigService::maskEmail(std::nullopt), QStringLiteral("null"));
        QCOMPARE(ConfigService::maskEmail(QString()), QStringLiteral("null"));
        // The first letter is kept only when more letters follow it before the @. For a one-letter
        // name it would reveal everything, so the whole address is masked, as is text without an
        // @.
        QCOMPARE(ConfigService::maskEmail(QStringLiteral("ab@x.com")), QStringLiteral("a***@x.com"));
        QCOMPARE(ConfigService::maskEmail(QStringLiteral("a@x.com")), QStringLiteral("***"));
        QCOMPARE(ConfigService::maskEmail(QStringLiteral("abc")), QStringLiteral("***"));
    }

    void debugPackageNeverReportsTheDevice()
    {
        StatsPolicy debug(PackageInfo{.packageName = QStringLiteral("com.wrenly.reader.debug")});
        // The policy is asked twice, but the exact list compared below allows just one log entry.
        QVERIFY(!QCoro::waitFor(debug.shouldReportDevice()));
        QVERIFY(!QCoro::waitFor(debug.shouldReportDevice()));
        QCOMPARE(f->logMessages(QStringLiteral("StatsPolicy")),
                 QStringList{QStringLiteral("debug 测试包：设备统计不上报（deviceId 置空）")});
        ConfigService debugService(f->config, host->client(), *f->preferences, f->clock, debug);
        // A device id is passed in, yet the field has to be missing from the body altogether, not
        // sent empty.
        QVERIFY(kittest::settle(debugService.refresh(email(), QStringLiteral("dev1"))).ok());
        QVERIFY(f->server.requestsTo("/api/app/config").at(0).body.find("deviceId") == std::string::npos);
    }

    void notifierKeepsTheCopyOnScreenWhenTheFetchFails()
    {
        QVERIFY(kittest::settle(service->refresh(email(), QStringLiteral("dev1"))).ok());
        f->server.setHandler("POST", "/api/app/config",
                             [](const auto &) { return FakeHttpServer::Response::text("<html>", 502, "text/html"); });
        // The earlier refresh left a copy on disk, which this restarted service can load while the
        // server answers 502.
        auto restarted = makeService();
        SessionStorage storage(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
        AccountService accounts(f->config, host->client(), storage);
        SessionNotifier session(accounts);
        QTRY_VERIFY(!session.isLoading());
        AppConfigNotifier notifier(*restarted, session, storage);
        QCOMPARE(notifier.state(), AppConfigNotifier::State::Data);
        // Waiting for the logged error proves the fetch has really failed. Without it the next
        // check could run before the failure and prove nothing.
        QTRY_VERIFY(f->logMessages(QStringLiteral("AppConfigProvider")).filter(QStringLiteral("load error")).size() == 1);
        QCOMPARE(notifier.state(), AppConfigNotifier::State::Data);
        QCOMPARE(notifier.config()->version->code, qint64(60));
    }
};

WRENLY_TEST(ConfigServiceTest)
#include "config_service_test.moc"
