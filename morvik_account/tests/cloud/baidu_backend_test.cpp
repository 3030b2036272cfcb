/*
 * Tests the Baidu cloud transport from access token to file bytes. A backend call first asks the
 * token manager for a token; the manager refreshes it when expiry is near and reports the new
 * credential, or its loss, through a callback. The backend then calls the netdisk or upload host,
 * both played by one BaiduFake. Tests queue exact answers on the fake's server or let it answer
 * from its own files, then check the outcome and the requests it recorded. A second class covers
 * writes that fall in the same second.
 */
#include "test_registry.h"

#include "../kit_fixture.h"
#include "baidu_fake.h"
#include "instant_clock.h"

#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/baidu/baidu_pan_provider_adapter.h"
#include "cloud/baidu/baidu_replies.h"
#include "cloud/engine/sync_throttle.h"
#include "cloud/transport/cloud_http_error.h"

#include <QUrlQuery>

using namespace morvik;
using namespace cloudtest;
using FakeResponse = wrenly::testing::FakeHttpServer::Response;

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;

// The fields are text, expiresAt being milliseconds since the epoch. sandboxRoot and app must
// survive a refresh, and sandboxRoot forms the start of the remote paths, as in
// /apps/Wrenly/DaVerevo/books.
CloudCredential baiduCredential(const std::string &access, const std::string &refresh, const QString &expiresAt)
{
    return CloudCredential(QStringLiteral("baidu"), OrderedJson{{"accessToken", access},
                                                                {"refreshToken", refresh},
                                                                {"expiresAt", toStd(expiresAt)},
                                                                {"sandboxRoot", "/apps/Wrenly"},
                                                                {"app", "reader"}});
}

} // namespace

// The Baidu Pan transport and its tokens against a fake of the netdisk, its
// upload service and the maker's token server.
class BaiduBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<BaiduFake> fake;
    InstantClock clock;
    // Credentials reported by the managers, in order; an empty optional means the credential was
    // dropped and the user has to authorise again.
    QList<std::optional<CloudCredential>> changes;

    // Builds a separate manager on each call, with no credential until a backend's init or
    // setCredential supplies one. Its callback captures this and appends to changes, so a manager
    // must not be used after the test object is gone.
    std::shared_ptr<BaiduOAuthTokenManager> tokens()
    {
        return std::make_shared<BaiduOAuthTokenManager>(
            fake->apiBase(),
            [this](std::optional<CloudCredential> credential) -> QCoro::Task<> {
                changes.append(credential);
                co_return;
            },
            &clock);
    }

    // Takes fractions, so a token can be placed on either side of the one-day limit: 0.5 gives a
    // time 43,200,000 ms ahead.
    QString inDays(double days) const
    {
        return QString::number(clock.nowMs() + qint64(days * 24 * kHourMs));
    }

    // Sends netdisk and upload traffic to the same fake. Without an explicit credential it uses
    // the fake's current tokens with twenty days left, so no refresh gets in the way. init passes
    // the credential to the manager and sets the work folder, which under the sandbox root becomes
    // /apps/Wrenly/DaVerevo.
    std::unique_ptr<BaiduPanBackend> backend(std::shared_ptr<BaiduOAuthTokenManager> manager,
                                             std::optional<CloudCredential> credential = std::nullopt)
    {
        auto made = std::make_unique<BaiduPanBackend>(manager, BaiduPanHosts{fake->base(), fake->base()}, &clock);
        const CloudCredential given =
            credential.value_or(baiduCredential(fake->accessToken(), fake->refreshToken(), inDays(20)));
        QCoro::waitFor(made->init(given, QStringLiteral("/DaVerevo")));
        return made;
    }

    // Leaves out the token server's requests under /api/, so a test can tell whether the netdisk
    // was reached at all. rfind with position 0 matches at the start or not at all, which makes it
    // a prefix test.
    std::vector<wrenly::testing::FakeHttpServer::Request> netdiskCalls() const
    {
        std::vector<wrenly::testing::FakeHttpServer::Request> calls;
        for (const auto &request : fake->server.requests()) {
            if (request.path.rfind("/rest/", 0) == 0 || request.path.rfind("/file/", 0) == 0) {
                calls.push_back(request);
            }
        }
        return calls;
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        fake = std::make_unique<BaiduFake>();
        // Qt Test runs all the slots on one object, so this list would otherwise carry over from
        // the previous test.
        changes.clear();
    }
    void cleanup()
    {
        fake.reset();
        kit.reset();
    }

    void theTokenIsRefreshedADayBeforeExpiry_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("23 h ahead") << 23.0 / 24 << QString() << true;
        QTest::newRow("25 h ahead") << 25.0 / 24 << QString() << false;
        QTest::newRow("already past") << -1.0 << QString() << true;
        // A time that cannot be read is no reason to refresh; the request goes out with the token
        // at hand. The days value is not used in this row.
        QTest::newRow("not a number") << 0.0 << QStringLiteral("soon") << false;
    }
    void theTokenIsRefreshedADayBeforeExpiry()
    {
        QFETCH(double, days);
        QFETCH(QString, expiresAt);
        QFETCH(bool, refreshed);
        auto manager = tokens();
        auto drive = backend(manager, baiduCredential(fake->accessToken(), fake->refreshToken(),
                                                      expiresAt.isEmpty() ? inDays(days) : expiresAt));
        const auto files = kittest::settle(drive->listFiles(QStringLiteral("books")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QCOMPARE(fake->refreshCalls(), refreshed ? 1 : 0);
        QCOMPARE(changes.size(), refreshed ? 1 : 0);
        if (refreshed) {
            // The refresh happens before the request, which goes out with the new token.
            QCOMPARE(netdiskCalls().front().param("access_token"), fake->accessToken());
            QCOMPARE(changes.front()->text("accessToken"), QString::fromStdString(fake->accessToken()));
            // The new expiry is the clock's time plus 2,592,000 seconds, thirty days, with five
            // seconds of leeway.
            QVERIFY(qAbs(changes.front()->text("expiresAt").toLongLong() - (clock.nowMs() + 2592000LL * 1000)) < 5000);
            // The sandbox root and app are kept from the old credential; without them later paths
            // would lose their root and later refreshes the app name they send.
            QCOMPARE(changes.front()->text("sandboxRoot"), QStringLiteral("/apps/Wrenly"));
            QCOMPARE(changes.front()->text("app"), QStringLiteral("reader"));
            QCOMPARE(QString::fromStdString(fake->server.requestsTo("/api/oauth/baidu/refresh").front().param("app")),
                     QStringLiteral("reader"));
        }
    }

    void aRefusedRefreshClearsTheCredential()
    {
        auto manager = tokens();
        // Half a day is inside the limit, so the listing starts with a refresh, and the fake
        // refuses a refresh token that is not its current one. The listing must then fail before
        // any netdisk call is made.
        auto drive = backend(manager, baiduCredential(fake->accessToken(), "used-already", inDays(0.5)));
        const auto files = kittest::settle(drive->listFiles(QStringLiteral("books")));
        const auto error = wrenly::testing::errorOf<BaiduTokenInvalidException>(files);
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("授权已过期，请重新授权百度网盘"));
        QCOMPARE(changes.size(), 1);
        // The callback gets an empty optional so that whoever stores the credential can drop it
        // too; the manager forgets its own copy as well.
        QVERIFY(!changes.front().has_value());
        QVERIFY(!manager->credential().has_value());
        QVERIFY(kit->logMessages(QStringLiteral("BaiduOAuth")).contains(QStringLiteral("refresh_token 失效，清凭据待重授权")));
        QVERIFY(netdiskCalls().empty());
    }

    void tokenFailuresTellWhatIsMissing_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("message");
        QTest::newRow("no access token") << QString() << QStringLiteral("r") << QStringLiteral("未授权或凭据为空");
        QTest::newRow("no refresh token") << QStringLiteral("a") << QString() << QStringLiteral("无 refresh_token，需重新授权");
    }
    void tokenFailuresTellWhatIsMissing()
    {
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(QString, message);
        auto manager = tokens();
        // 0.1 days is 2.4 hours, inside the limit, so the second row needs a refresh token and has
        // none. Both rows fail on what is missing before a call is made to the token server.
        manager->setCredential(baiduCredential(toStd(access), toStd(refresh), inDays(0.1)));
        const auto token = kittest::settle(manager->accessToken());
        const auto error = wrenly::testing::errorOf<BaiduTokenInvalidException>(token);
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(fake->refreshCalls(), 0);
    }

    void theMakerServerRefusingIsReported()
    {
        fake->server.enqueue("GET", "/api/oauth/baidu/refresh",
                             FakeResponse::json(R"({"success":false,"error":"baidu busy"})"));
        auto manager = tokens();
        manager->setCredential(baiduCredential(fake->accessToken(), fake->refreshToken(), inDays(0.1)));
        const auto error = wrenly::testing::errorOf<BaiduTokenInvalidException>(kittest::settle(manager->refresh()));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("morvik-api 返回失败: baidu busy"));
        // Unlike a refused refresh token, a failure on the server's side is reported without
        // giving up the credential, so a later attempt still has a refresh token to use.
        QVERIFY(changes.isEmpty());
    }

    // Refresh tokens are single-use: three engines of one account asking at
    // once must make one call, or the later ones lose the authorisation.
    void concurrentRefreshesMakeOneCall()
    {
        // The 200 ms delay holds the first refresh open while the other two listings ask for a
        // token. An instant answer could let them pass one after the other and hide a second call.
        // expires_in arrives as text here.
        fake->server.enqueue("GET", "/api/oauth/baidu/refresh", [] {
            FakeResponse slow = FakeResponse::json(R"({"success":true,"access_token":"access-2","refresh_token":"refresh-2",)"
                                           R"("expires_in":"2592000","scope":"basic"})");
            slow.delayMs = 200;
            return slow;
        }());
        // The queued answer bypasses the fake's own token issue, so the fake has to be told which
        // tokens it now accepts.
        fake->setTokens("access-2", "refresh-2");
        const auto onChanged = [this](std::optional<CloudCredential> credential) -> QCoro::Task<> {
            changes.append(credential);
            co_return;
        };
        // Equal server address and sandbox root give the same manager object, which lets separate
        // engines wait for one refresh.
        auto first = BaiduOAuthTokenManager::shared(fake->apiBase(), QStringLiteral("/apps/Wrenly"), onChanged, &clock);
        auto second = BaiduOAuthTokenManager::shared(fake->apiBase(), QStringLiteral("/apps/Wrenly"), onChanged, &clock);
        QCOMPARE(first.get(), second.get());
        const CloudCredential expiring = baiduCredential("access-1", "refresh-1", inDays(0.5));
        std::vector<std::unique_ptr<BaiduPanBackend>> drives;
        for (int i = 0; i < 3; ++i) {
            drives.push_back(backend(i == 2 ? second : first, expiring));
        }
        auto all = [](std::vector<std::unique_ptr<BaiduPanBackend>> &engines) -> QCoro::Task<int> {
            // QCoro tasks start running when they are created, so all three listings are under way
            // before the first co_await. Awaiting each call on its own line would run them in
            // turn, with no overlap to test.
            auto a = engines[0]->listFiles(QStringLiteral("books"));
            auto b = engines[1]->listFiles(QStringLiteral("highlights"));
            auto c = engines[2]->listFiles(QStringLiteral("sessions"));
            co_await a;
            co_await b;
            co_await c;
            co_return 3;
        };
        const auto done = kittest::settle(all(drives));
        QVERIFY2(done.ok(), qPrintable(wrenly::testing::errorText(done)));
        QCOMPARE(fake->server.requestsTo("/api/oauth/baidu/refresh").size(), size_t(1));
        QCOMPARE(changes.size(), 1);
        // A backend built afterwards from the credential saved before the refresh keeps the fresh tokens.
        auto late = backend(first, expiring);
        // init was handed refresh-1 again, a token already spent. Taking it over would make the
        // next refresh fail, so the manager has to keep refresh-2.
        QCOMPARE(first->credential()->text("refreshToken"), QStringLiteral("refresh-2"));
        QVERIFY(kittest::settle(late->listFiles(QStringLiteral("books"))).ok());
        QCOMPARE(fake->server.requestsTo("/api/oauth/baidu/refresh").size(), size_t(1));
    }

    // The netdisk refuses a stale token with errno -6 or 31045, in a 200
    // answer or an error status: one refresh, one repeat.
    void aRejectedTokenIsRefreshedOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("HTTP 200 with errno") << 200;
        QTest::newRow("HTTP 401 with errno") << 401;
    }
    void aRejectedTokenIsRefreshedOnce()
    {
        QFETCH(int, status);
        fake->setStaleTokenStatus(status);
        fake->putFile("/apps/Wrenly/DaVerevo/books/a.json", "{}");
        auto manager = tokens();
        // With twenty days left the manager sees no need to refresh, so it is the netdisk's
        // refusal of this token that sets off the refresh.
        auto drive = backend(manager, baiduCredential("revoked", fake->refreshToken(), inDays(20)));
        const auto files = kittest::settle(drive->listFiles(QStringLiteral("books")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QCOMPARE(files.value->size(), 1);
        QCOMPARE(fake->refreshCalls(), 1);
        QCOMPARE(fake->server.requestsTo("/rest/2.0/xpan/file").size(), size_t(2));

        // A token the netdisk keeps refusing fails after the one repeat.
        fake->server.enqueue("GET", "/rest/2.0/xpan/file", FakeResponse::json(R"({"errno":31045})", status));
        fake->server.enqueue("GET", "/rest/2.0/xpan/file", FakeResponse::json(R"({"errno":31045})", status));
        // The two queued refusals meet the request and its one repeat, with the second refresh in
        // between. A further repeat would find the queue empty, get a proper listing from the fake
        // and make this check fail.
        QVERIFY(!kittest::settle(drive->listFiles(QStringLiteral("books"))).ok());
        QCOMPARE(fake->refreshCalls(), 2);
    }

    void aLargeFolderIsPagedByThousands()
    {
        for (int i = 0; i < 2500; ++i) {
            fake->putFile(QStringLiteral("/apps/Wrenly/DaVerevo/books/%1.json").arg(i, 4, 10, QLatin1Char('0')).toStdString(),
                          "{}");
        }
        auto drive = backend(tokens());
        const auto files = kittest::settle(drive->listFiles(QStringLiteral("books")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QCOMPARE(files.value->size(), 2500);
        QStringList starts;
        for (const auto &request : fake->server.requestsTo("/rest/2.0/xpan/file")) {
            QCOMPARE(request.param("dir"), std::string("/apps/Wrenly/DaVerevo/books"));
            QCOMPARE(request.param("limit"), std::string("1000"));
            QCOMPARE(request.header("User-Agent"), std::string("pan.baidu.com"));
            starts.append(QString::fromStdString(request.param("start")));
        }
        // 2500 entries at 1000 a page: full pages from 0 and 1000, then 500 from 2000. The short
        // page ends the listing, so no request starts at 3000.
        QCOMPARE(starts, (QStringList{QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("2000")}));
    }

    void listingsReadWhatTheNetdiskSays_data()
    {
        // result spells the expected listing as name|etag|seconds, with a dash for an absent value
        // and an empty text for an empty list. A leading exclamation mark means the call must fail
        // with exactly the text after it.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("mtime gives etag and time")
            << QByteArray(R"({"errno":0,"list":[{"path":"/apps/Wrenly/DaVerevo/books/a.json","fs_id":7,"server_mtime":1700000000}]})")
            << QStringLiteral("a.json|1700000000|1700000000");
        // The hash follows the time after a dash and is lower-cased, so the case of the letters in
        // an answer cannot make the same content look changed.
        QTest::newRow("the content hash joins the etag")
            << QByteArray(R"({"errno":0,"list":[{"path":"/apps/Wrenly/DaVerevo/books/a.json","fs_id":7,"server_mtime":1700000000,"md5":"9E107D9D372BB6826BD81D3542A419D6","size":3}]})")
            << QStringLiteral("a.json|1700000000-9e107d9d372bb6826bd81d3542a419d6|1700000000");
        QTest::newRow("mtime 0 gives neither")
            << QByteArray(R"({"errno":0,"list":[{"path":"/apps/Wrenly/DaVerevo/books/b.json","fs_id":8,"server_mtime":0}]})")
            << QStringLiteral("b.json|-|-");
        QTest::newRow("no list is empty") << QByteArray(R"({"errno":0})") << QString();
        QTest::newRow("missing folder is empty") << QByteArray(R"({"errno":-9})") << QString();
        QTest::newRow("other errno fails") << QByteArray(R"({"errno":-7,"errmsg":"denied"})")
                                           << QStringLiteral("!百度列表失败: {\"errno\":-7,\"errmsg\":\"denied\"}");
        QTest::newRow("garbage fails") << QByteArray("<html>维护中</html>") << QStringLiteral("!百度列表失败: {}");
        // The number 5 and the entry whose path is a number are dropped without failing the
        // listing. The third keeps its name, while its unreadable time leaves it without etag and
        // modified date.
        QTest::newRow("entries of the wrong shape are skipped")
            << QByteArray(R"({"errno":0,"list":[5,{"path":3},{"path":"/apps/Wrenly/DaVerevo/books/c.json","server_mtime":"x"}]})")
            << QStringLiteral("c.json|-|-");
    }
    void listingsReadWhatTheNetdiskSays()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        fake->server.enqueue("GET", "/rest/2.0/xpan/file", FakeResponse::json(answer.toStdString()));
        auto drive = backend(tokens());
        const auto files = kittest::settle(drive->listFiles(QStringLiteral("books")));
        if (result.startsWith(QLatin1Char('!'))) {
            QCOMPARE(wrenly::testing::errorText(files), result.mid(1));
            return;
        }
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QStringList rows;
        for (const CloudFile &file : *files.value) {
            rows.append(file.name + QLatin1Char('|') + file.etag.value_or(QStringLiteral("-")) + QLatin1Char('|')
                        + (file.modified ? QString::number(file.modified->toSecsSinceEpoch()) : QStringLiteral("-")));
        }
        QCOMPARE(rows.join(QLatin1Char(',')), result);
    }

    void aDownloadFindsTheFileThenFollowsItsLink()
    {
        const QByteArray bytes("binary\0\xff text 读书", 18);
        fake->putFile("/apps/Wrenly/DaVerevo/books/x.json", bytes.toStdString());
        auto drive = backend(tokens());
        const auto downloaded = kittest::settle(drive->downloadBytes(QStringLiteral("books/x.json")));
        QVERIFY2(downloaded.ok(), qPrintable(wrenly::testing::errorText(downloaded)));
        QCOMPARE(*downloaded.value, bytes);
        // One download takes four requests: list the folder to find the file's id, ask filemetas
        // for its link, open the link, follow the redirect.
        QStringList order;
        for (const auto &request : netdiskCalls()) {
            order.append(QString::fromStdString(request.path + ":" + request.param("method")));
        }
        // The file server after the redirect never sees the token (the fake refuses it then).
        QCOMPARE(order, (QStringList{QStringLiteral("/rest/2.0/xpan/file:list"),
                                     QStringLiteral("/rest/2.0/xpan/multimedia:filemetas"), QStringLiteral("/file/dl:"),
                                     QStringLiteral("/file/cdn:")}));
        QCOMPARE(netdiskCalls()[1].param("fsids"),
                 "[" + std::to_string(fake->files().at("/apps/Wrenly/DaVerevo/books/x.json").fsId) + "]");

        // The path in the message is the one the caller gave, relative to the work folder.
        QCOMPARE(wrenly::testing::errorText(kittest::settle(drive->downloadBytes(QStringLiteral("books/none.json")))),
                 QStringLiteral("百度下载失败：文件不存在 books/none.json"));
    }

    void brokenDownloadsFail_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no link") << QStringLiteral("nolink") << QStringLiteral("百度查询文件信息失败: ");
        QTest::newRow("cut off") << QStringLiteral("cut") << QStringLiteral("百度网盘 ");
        QTest::newRow("rate limited") << QStringLiteral("429") << QStringLiteral("百度网盘 HTTP 429");
    }
    void brokenDownloadsFail()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        fake->putFile("/apps/Wrenly/DaVerevo/books/x.json", std::string(100000, 'x'));
        if (fault == QLatin1String("nolink")) {
            fake->server.enqueue("GET", "/rest/2.0/xpan/multimedia",
                                 FakeResponse::json(R"({"errno":0,"list":[{"fs_id":1,"dlink":""}]})"));
        } else if (fault == QLatin1String("cut")) {
            fake->cutNextDownload();
        } else {
            // Queued for the address behind the redirect, so the listing, the link lookup and the
            // first hop succeed before the 429 arrives.
            fake->server.enqueue("GET", "/file/cdn", FakeResponse::text("slow down", 429));
        }
        auto drive = backend(tokens());
        const auto outcome = kittest::settle(drive->downloadBytes(QStringLiteral("books/x.json")));
        const QString text = wrenly::testing::errorText(outcome);
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // Failures surface to users and logs, so the message may carry neither the token nor the
        // address of the server behind the link.
        QVERIFY2(!text.contains(QString::fromStdString(fake->accessToken())) && !text.contains(QLatin1String("127.0.0.1")),
                 qPrintable(text));
        if (fault == QLatin1String("429")) {
            try {
                // isRateLimitError takes an exception reference, while the outcome holds the
                // failure as an exception_ptr; rethrowing is the way from one to the other.
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &failure) {
                QVERIFY(isRateLimitError(failure));
            }
        }
    }

    // A link to plain http while the netdisk is reached over https would hand
    // the token to anyone on the way.
    void theTokenNeverGoesToAPlainTextLink()
    {
        QUrl secure = fake->base();
        secure.setScheme(QStringLiteral("https"));
        auto drive = std::make_unique<BaiduPanBackend>(tokens(), BaiduPanHosts{secure, fake->base()}, &clock);
        QCoro::waitFor(drive->init(baiduCredential(fake->accessToken(), fake->refreshToken(), inDays(20)),
                                   QStringLiteral("/DaVerevo")));
        // Seed the file id through an upload (the upload host is plain here).
        QVERIFY(kittest::settle(drive->uploadBytes("x", QStringLiteral("books/x.json"))).ok());
        const auto outcome = kittest::settle(drive->downloadBytes(QStringLiteral("books/x.json")));
        QVERIFY(!outcome.ok());
        QVERIFY(fake->server.requestsTo("/file/dl").empty());
    }

    void uploadsReturnWhatListingsWillSay_data()
    {
        // Same shorthand as for listings: a dash for no etag, an exclamation mark before an exact
        // error text. The etag must have the form a listing gives, mtime then lower-case hash, or
        // a fresh upload would look changed at the next sync.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("mtime and hash")
            << QByteArray(R"({"fs_id":77,"md5":"0CC175B9C0F1B6A831C399E269772661","mtime":1700000123,"path":"/x","size":1})")
            << QStringLiteral("1700000123-0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("mtime") << QByteArray(R"({"fs_id":77,"mtime":1700000123,"path":"/x"})") << QStringLiteral("1700000123");
        // An fs_id sent as text still proves success; with no mtime there is nothing to build an
        // etag from, and the upload succeeds without one.
        QTest::newRow("no mtime") << QByteArray(R"({"fs_id":"77"})") << QStringLiteral("-");
        QTest::newRow("no fs_id") << QByteArray(R"({"errno":31064,"errmsg":"file is not authorized"})")
                                  << QStringLiteral("!百度上传失败: {\"errno\":31064,\"errmsg\":\"file is not authorized\"}");
        QTest::newRow("garbage") << QByteArray("Bad Gateway") << QStringLiteral("!百度上传失败: {}");
    }
    void uploadsReturnWhatListingsWillSay()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        fake->server.enqueue("POST", "/rest/2.0/pcs/file", FakeResponse::json(answer.toStdString()));
        auto drive = backend(tokens());
        const auto etag = kittest::settle(drive->uploadBytes("{}", QStringLiteral("books/a.json")));
        if (result.startsWith(QLatin1Char('!'))) {
            QCOMPARE(wrenly::testing::errorText(etag), result.mid(1));
            return;
        }
        QVERIFY2(etag.ok(), qPrintable(wrenly::testing::errorText(etag)));
        QCOMPARE(etag.value->value_or(QStringLiteral("-")), result);
        const auto request = fake->server.requestsTo("/rest/2.0/pcs/file").front();
        QCOMPARE(request.param("path"), std::string("/apps/Wrenly/DaVerevo/books/a.json"));
        // Overwriting keeps one file per path; a rewrite must replace the old version, not land
        // beside it.
        QCOMPARE(request.param("ondup"), std::string("overwrite"));
    }

    void folderCreationAndDeletionReadErrno_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("createOk");
        QTest::addColumn<bool>("deleteOk");
        QTest::newRow("0") << QByteArray(R"({"errno":0})") << true << true;
        // For creation, -8 means the folder is there already, which is as good as success; for
        // deletion it is an error like the others.
        QTest::newRow("-8 exists") << QByteArray(R"({"errno":-8})") << true << false;
        // A missing errno is not read as 0: an answer that does not state success fails both.
        QTest::newRow("no errno") << QByteArray("{}") << false << false;
        QTest::newRow("quota") << QByteArray(R"({"errno":-10})") << false << false;
    }
    void folderCreationAndDeletionReadErrno()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, createOk);
        QFETCH(bool, deleteOk);
        auto drive = backend(tokens());
        fake->server.enqueue("POST", "/rest/2.0/xpan/file", FakeResponse::json(answer.toStdString()));
        fake->server.enqueue("POST", "/rest/2.0/xpan/file", FakeResponse::json(answer.toStdString()));
        // The connection test creates the work folder first.
        const auto tested = kittest::settle(drive->testConnection());
        // The connection test passes when both creation and deletion do. In the -8 row the folder
        // counts as created but the deletion is refused, so the result is false.
        QCOMPARE(*tested.value, createOk && deleteOk);
        const auto deleted = kittest::settle(drive->deleteFile(QStringLiteral(".sync_test")));
        Q_UNUSED(deleted);
        const auto requests = fake->server.requestsTo("/rest/2.0/xpan/file");
        QCOMPARE(requests.front().param("method"), std::string("create"));
        QCOMPARE(requests.front().param("path"), std::string("/apps/Wrenly/DaVerevo"));
        QCOMPARE(requests.front().param("rtype"), std::string("1"));
        QCOMPARE(requests.front().header("Content-Type"), std::string("application/x-www-form-urlencoded"));
        // A refusal must leave a warning in the log, and the log must not contain the access
        // token.
        const QStringList warnings = kit->logMessages(QStringLiteral("BaiduPan"));
        QCOMPARE(warnings.isEmpty(), createOk && deleteOk);
        QVERIFY(!kit->logText().contains(QString::fromStdString(fake->accessToken())));
    }

    void theAuthorizeUrlIsExact()
    {
        BaiduPanProviderAdapter adapter({QStringLiteral("AbCdEfGh0123456789AbCdEfGh012345"),
                                         QUrl(QStringLiteral("https://api.morvik.example/")), QStringLiteral("reader"),
                                         QStringLiteral("/apps/Wrenly")});
        // The trailing slash of the API address must not double in redirect_uri, which is
        // percent-encoded as a nested address, while the comma in scope and the colon in state
        // stay as they are. The sandbox root plays no part here.
        QCOMPARE(adapter.oauthFlow()->authorizeUrl,
                 QStringLiteral("https://openapi.baidu.com/oauth/2.0/authorize?response_type=code"
                                "&client_id=AbCdEfGh0123456789AbCdEfGh012345"
                                "&redirect_uri=https%3A%2F%2Fapi.morvik.example%2Foauth%2Fbaidu%2Fcallback"
                                "&scope=basic,netdisk&display=page&state=app:reader"));
        QCOMPARE(adapter.oauthFlow()->buttonLabel, QStringLiteral("用百度账号授权"));
        QVERIFY(adapter.fields().isEmpty());
    }

    void aTicketIsExchangedForACredential()
    {
        BaiduPanProviderAdapter adapter({QStringLiteral("id"), fake->apiBase(), QStringLiteral("reader"),
                                         QStringLiteral("/apps/Wrenly")},
                                        &clock);
        const auto flow = adapter.oauthFlow();
        const auto good = kittest::settle(flow->exchangeTicket(QStringLiteral("5f0c2a1e-77aa-4b1e-9c55-3d0e8a7b6c21")));
        QVERIFY2(good.ok(), qPrintable(wrenly::testing::errorText(good)));
        QCOMPARE(good.value->type(), QStringLiteral("baidu"));
        QCOMPARE(good.value->text("accessToken"), QString::fromStdString(fake->accessToken()));
        QCOMPARE(good.value->text("sandboxRoot"), QStringLiteral("/apps/Wrenly"));
        QVERIFY(good.value->isComplete());
        // The fake's answer has no "expires_in": thirty days.
        QVERIFY(qAbs(good.value->text("expiresAt").toLongLong() - (clock.nowMs() + 2592000LL * 1000)) < 5000);

        QCOMPARE(wrenly::testing::errorText(kittest::settle(flow->exchangeTicket(QStringLiteral("old")))),
                 QStringLiteral("凭证已过期"));
        // success has to be the boolean true; the text "true" is refused, here in an answer that
        // also carries no tokens.
        fake->server.enqueue("GET", "/api/oauth/baidu/token", FakeResponse::json(R"({"success":"true"})"));
        QCOMPARE(wrenly::testing::errorText(kittest::settle(flow->exchangeTicket(QStringLiteral("x")))),
                 QStringLiteral("授权凭证无效"));
    }
};

// Baidu stamps a file with the second it was written. Two versions of one
// second must still differ in their etags, or a device keeps its own version
// for good.
class BaiduSameSecondTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<BaiduFake> fake;
    InstantClock clock;

    // One device's drive: its own tokens, file ids and seconds seen.
    std::unique_ptr<BaiduPanBackend> device()
    {
        // Constructed directly instead of through shared(), because two devices must not see each
        // other's state. With twenty days left no refresh is due, so the callback has nothing to
        // record.
        auto tokens = std::make_shared<BaiduOAuthTokenManager>(
            fake->apiBase(), [](std::optional<CloudCredential>) -> QCoro::Task<> { co_return; }, &clock);
        auto drive = std::make_unique<BaiduPanBackend>(tokens, BaiduPanHosts{fake->base(), fake->base()}, &clock);
        const QString expiry = QString::number(clock.nowMs() + 20 * 24 * kHourMs);
        QCoro::waitFor(drive->init(baiduCredential(fake->accessToken(), fake->refreshToken(), expiry),
                                   QStringLiteral("/DaVerevo")));
        return drive;
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        fake = std::make_unique<BaiduFake>();
        // The clock outlives each test, and waits left by one would break the exact lists compared
        // in the next.
        clock.waits.clear();
    }
    void cleanup()
    {
        fake.reset();
        kit.reset();
    }

    // Two devices writing one record in the same second: the netdisk stamps
    // both versions alike, and only their content tells them apart. The
    // device whose version was overwritten must see a new etag in its
    // listing, or it keeps its own version for good.
    void writesOfOneSecondOnTwoDevicesStayApart()
    {
        auto first = device();
        auto second = device();
        fake->freezeClock(true);
        const auto mine = kittest::settle(first->uploadBytes("{\"page\":10}", QStringLiteral("books/a.json")));
        const auto theirs = kittest::settle(second->uploadBytes("{\"page\":12}", QStringLiteral("books/a.json")));
        QVERIFY2(mine.ok() && theirs.ok(), qPrintable(wrenly::testing::errorText(theirs)));
        QCOMPARE(fake->files().at("/apps/Wrenly/DaVerevo/books/a.json").bytes, std::string("{\"page\":12}"));
        auto listed = kittest::settle(first->listFiles(QStringLiteral("books")));
        QVERIFY(listed.ok());
        // The etags share their time part, so the hash is what separates them. The first device
        // finds the etag of the other's write in the listing, not its own, and so learns that its
        // version is gone.
        QCOMPARE(listed.value->front().etag, *theirs.value);
        QVERIFY(listed.value->front().etag != *mine.value);
        // The same bytes written again in that second are the same file.
        const auto again = kittest::settle(first->uploadBytes("{\"page\":12}", QStringLiteral("books/a.json")));
        QCOMPARE(*again.value, *theirs.value);
        listed = kittest::settle(second->listFiles(QStringLiteral("books")));
        QCOMPARE(listed.value->front().etag, *theirs.value);
        // With a hash in the answer there is no need to wait for the next second and send again.
        QVERIFY(clock.waits.isEmpty());
    }

    // An upload answer without a content hash leaves only the second: a
    // rewrite stamped with the second the last version carries is sent again
    // a second later, and fails rather than pretend when that does not help.
    void aRewriteWithoutAHashWaitsForTheNextSecond()
    {
        auto drive = device();
        // v1 takes the first answer and carries second 100. v2 is stamped 100 as well, so it waits
        // 1000 ms and is sent again, which uses up the third answer and gives 101. The new fs_id
        // alone is not enough to tell the versions apart.
        for (const char *answer : {R"({"fs_id":1,"mtime":100})", R"({"fs_id":2,"mtime":100})", R"({"fs_id":3,"mtime":101})"}) {
            fake->server.enqueue("POST", "/rest/2.0/pcs/file", FakeResponse::json(answer));
        }
        QCOMPARE(**kittest::settle(drive->uploadBytes("v1", QStringLiteral("books/a.json"))).value, QStringLiteral("100"));
        QCOMPARE(**kittest::settle(drive->uploadBytes("v2", QStringLiteral("books/a.json"))).value, QStringLiteral("101"));
        QCOMPARE(clock.waits, QList<qint64>{1000});
        // The last version now carries 101, and all three answers repeat it: the first send and
        // two re-sends, each after a wait of 1000 ms. After the third the upload gives up, so the
        // list of waits grows from one to three.
        for (int i = 0; i < 3; ++i) {
            fake->server.enqueue("POST", "/rest/2.0/pcs/file", FakeResponse::json(R"({"fs_id":4,"mtime":101})"));
        }
        const auto stuck = kittest::settle(drive->uploadBytes("v3", QStringLiteral("books/a.json")));
        QVERIFY(wrenly::testing::errorText(stuck).contains(QStringLiteral("同一秒")));
        QCOMPARE(clock.waits, (QList<qint64>{1000, 1000, 1000}));
    }
};

// The single .moc include at the end serves both classes; it has to come after them because the
// generated code needs their full definitions.
WRENLY_TEST(BaiduBackendTest)
WRENLY_TEST(BaiduSameSecondTest)
#include "baidu_backend_test.moc"
