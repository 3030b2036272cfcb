/*
 * Runs the S3 backend against a scripted local HTTP server and checks both the requests as they
 * arrive and what the backend makes of the answers. The URL, listing and error parsers are static
 * and are fed text directly; the other tests set a handler, call the backend and settle the
 * returned task. One test goes through a whole device to see how the sync engine reacts to
 * refusals. The backend shares the kit's clock, so signing times and back-off can be checked
 * exactly. A second class covers listings that run over many pages or break off.
 */
#include "test_registry.h"

#include "scripted_http_server.h"
#include "sync_fixture.h"

#include "cloud/transport/s3_backend.h"

using namespace morvik;
using namespace cloudtest;
using Response = ScriptedHttpServer::Response;

namespace {

// The keys and bucket "b" are fixed because the signature and path checks below repeat them. No
// region is given, and the signature test expects "us-east-1" in that case.
CloudCredential s3Credential(const QString &endpoint, OrderedJson extra = OrderedJson::object())
{
    OrderedJson fields{{"endpoint", toStd(endpoint)}, {"accessKey", "AKIDEXAMPLE"}, {"secretKey", "secret"},
                       {"bucket", "b"}};
    // Entries in `extra` win over the defaults of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        fields[it.key()] = it.value();
    }
    return CloudCredential(QStringLiteral("s3"), fields);
}

// Keys go into the XML as they are, so a test that needs "&" or "<" in a name must pass it already
// escaped. Each etag is "e-" plus the key, wrapped in quote entities, which ties an etag to its
// file.
QByteArray listPage(const QStringList &keys, bool truncated, const QByteArray &nextToken = {})
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>b</Name><IsTruncated>"
                     + QByteArray(truncated ? "true" : "false") + "</IsTruncated>";
    // Without a token the element is left out altogether, which makes the backend continue from
    // the last key instead.
    if (!nextToken.isEmpty()) {
        xml += "<NextContinuationToken>" + nextToken + "</NextContinuationToken>";
    }
    for (const QString &key : keys) {
        xml += "<Contents>\n<Key>" + key.toUtf8()
               + "</Key><LastModified>2024-05-01T09:30:05.000Z</LastModified><ETag>&quot;e-" + key.toUtf8()
               + "&quot;</ETag><Size>3</Size></Contents>";
    }
    return xml + "</ListBucketResult>";
}

// Returns the query as sent, still percent-encoded, or an empty array when the target has no "?".
QByteArray queryOf(const ScriptedHttpServer::Request &request)
{
    const qsizetype mark = request.target.indexOf('?');
    return mark < 0 ? QByteArray() : request.target.mid(mark + 1);
}

} // namespace

class S3BackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<S3Backend> backend;

    // Sends nothing by itself: tests that count requests after it see just their own calls.
    void connect(OrderedJson extra = OrderedJson::object())
    {
        backend = std::make_unique<S3Backend>(&kit->clock);
        QVERIFY(kittest::settle(backend->init(s3Credential(server->baseUrl(), std::move(extra)),
                                              QStringLiteral("/DaVerevo")))
                    .ok());
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        server = std::make_unique<ScriptedHttpServer>();
    }
    void cleanup()
    {
        // The backend holds a pointer to the kit's clock, so it has to go before the kit.
        backend.reset();
        server.reset();
        kit.reset();
    }

    void pathStyleDetection_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("pathStyle");
        QTest::newRow("empty") << "" << false;
        // A bucket name cannot be put in front of an IP address to form a host name, so such
        // endpoints need the bucket in the path.
        QTest::newRow("IPv4") << "192.168.1.10:9000" << true;
        QTest::newRow("localhost") << "http://localhost:9000" << true;
        QTest::newRow("IPv6") << "http://[::1]:9000" << true;
        QTest::newRow("MinIO") << "https://minio.home.lan" << true;
        QTest::newRow("R2") << "https://acc.r2.cloudflarestorage.com" << true;
        QTest::newRow("AWS") << "https://s3.us-east-1.amazonaws.com" << false;
        QTest::newRow("OSS bare host") << "oss-cn-hangzhou.aliyuncs.com" << false;
    }
    void pathStyleDetection()
    {
        QFETCH(QString, endpoint);
        QTEST(S3Backend::detectPathStyle(endpoint), "pathStyle");
    }

    void addressing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("pathStyle");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("bucketPath");
        // An empty pathStyle column leaves the choice to detection. The missing scheme becomes
        // https, the port stays, and bucket "b" goes into the path.
        QTest::newRow("minio without scheme") << "minio.example.com:9000" << "" << "https://minio.example.com:9000" << "/b";
        // Virtual-hosted addressing moves the bucket into the host, which leaves the bucket path
        // empty.
        QTest::newRow("virtual-hosted") << "https://s3.amazonaws.com/" << "" << "https://b.s3.amazonaws.com" << "";
        // A host that already starts with the bucket must not turn into "b.b.s3.amazonaws.com".
        QTest::newRow("bucket already in host") << "https://b.s3.amazonaws.com" << "" << "https://b.s3.amazonaws.com" << "";
        // Port 80 is the default for http and is dropped, so that baseUrl and the Host header
        // agree.
        QTest::newRow("default port dropped") << "http://127.0.0.1:80" << "" << "http://127.0.0.1" << "/b";
        // 443 is the default for https but not for http, so here it has to stay.
        QTest::newRow("https port on http kept") << "http://nas.lan:443" << "true" << "http://nas.lan:443" << "/b";
        QTest::newRow("IPv6") << "http://[::1]:9000/" << "" << "http://[::1]:9000" << "/b";
        QTest::newRow("path ignored") << "https://s3.example.com:443/some/path" << "" << "https://b.s3.example.com" << "";
        // The setting overrides detection and is read without regard to case.
        QTest::newRow("forced path style") << "https://s3.amazonaws.com" << "TRUE" << "https://s3.amazonaws.com" << "/b";
    }
    void addressing()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, pathStyle);
        QFETCH(QString, baseUrl);
        S3Backend s3(&kit->clock);
        OrderedJson extra = OrderedJson::object();
        // The field is left out rather than set to an empty string, so these rows cover a
        // credential that never mentions it.
        if (!pathStyle.isEmpty()) {
            extra["pathStyle"] = toStd(pathStyle);
        }
        QVERIFY(kittest::settle(s3.init(s3Credential(endpoint, extra), QStringLiteral("/DaVerevo"))).ok());
        QCOMPARE(s3.baseUrl(), baseUrl);
        QCOMPARE(s3.hostHeader(), baseUrl.mid(baseUrl.indexOf(QLatin1String("://")) + 3));
        QTEST(s3.bucketPath(), "bucketPath");
    }

    void listingParser()
    {
        // Five keys go in and three files come out, because the two keys ending in "/" are folder
        // markers. A file's name is the part after its last slash, so "sub/c.json" gives "c.json",
        // and "Other/x.json" shows that the parser does not filter by prefix.
        const QString prefix = QStringLiteral("DaVerevo/books/");
        const auto page = S3Backend::parseListXml(
            QString::fromUtf8(listPage({"DaVerevo/books/a.json", "DaVerevo/books/sub/", "DaVerevo/books/sub/c.json",
                                        "Other/x.json", "DaVerevo/books/z/"},
                                       true)),
            prefix);
        QVERIFY(page.truncated);
        QCOMPARE(page.files.size(), 3);
        QCOMPARE(page.files[0].name, QStringLiteral("a.json"));
        // The quote entities around the etag are decoded and then removed, leaving the bare value.
        QCOMPARE(page.files[0].etag, std::optional<QString>(QStringLiteral("e-DaVerevo/books/a.json")));
        QCOMPARE(page.files[0].modified,
                 std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5), Qt::UTC)));
        QCOMPARE(page.files[1].name, QStringLiteral("c.json"));
        QCOMPARE(page.files[2].name, QStringLiteral("x.json"));
        // The folder marker that ends the page is where the next one starts.
        QCOMPARE(page.lastKey, std::optional<QString>(QStringLiteral("DaVerevo/books/z/")));
        // An error document reads as not truncated, so that flag alone does not show that a
        // listing is complete.
        QVERIFY(!S3Backend::parseListXml(QStringLiteral("<Error/>"), prefix).truncated);
    }

    void listingReadsKeysAsXml()
    {
        const QString prefix = QStringLiteral("DaVerevo/books/");
        // The entities must be decoded, including the numeric one: 20013 is the code point of 中.
        // The last key is checked decoded too, since it can become the start of the next request.
        const QString listing = QString::fromUtf8(listPage({"DaVerevo/books/a&amp;b.json", "DaVerevo/books/&lt;&#20013;&gt;.json"}, false));
        const auto page = S3Backend::parseListXml(listing, prefix);
        QCOMPARE(page.files.size(), 2);
        QCOMPARE(page.files[0].name, QStringLiteral("a&b.json"));
        QCOMPARE(page.files[1].name, QStringLiteral("<中>.json"));
        QCOMPARE(page.lastKey, std::optional<QString>(QStringLiteral("DaVerevo/books/<中>.json")));

        QVERIFY(page.whole);
        // An answer cut inside an entry is not whole.
        QVERIFY(!S3Backend::parseListXml(listing.left(listing.lastIndexOf(QStringLiteral("<Size>"))), prefix).whole);

        // Entries that never close nest ever deeper: they cost one pass over
        // the answer, with no search of the rest and no call per level.
        QString unclosed = QStringLiteral("<ListBucketResult>");
        for (int i = 0; i < 100000; ++i) {
            unclosed += QStringLiteral("<Contents><Key>DaVerevo/books/x.json</Key>");
        }
        // An entry yields a file once it is closed, and none of these ever is.
        QVERIFY(S3Backend::parseListXml(unclosed, prefix).files.isEmpty());
    }

    void errorCodeIsOneToken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("code") << QByteArray("<Error><Code>NoSuchBucket</Code><Message>x</Message></Error>")
                              << QStringLiteral("NoSuchBucket");
        QTest::newRow("no code") << QByteArray("<html>502</html>") << QString();
        // Markup inside the code gives no code at all rather than a piece of it.
        QTest::newRow("code with markup") << QByteArray("<Code>a<b>c</b></Code>") << QString();
        // The code begins after 5000 spaces, past the part of the body that errorCode() looks at.
        QTest::newRow("beyond what is read") << QByteArray(5000, ' ') + "<Code>Late</Code>" << QString();
    }
    void errorCodeIsOneToken()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        // A missing code is compared as an empty string, which is what the rows without a code
        // expect.
        QCOMPARE(S3Backend::errorCode(body).value_or(QString()), code);
    }

    // Covers servers that mark a page as truncated but give no token: the next request starts
    // after the last key seen.
    void listingPagesOnFromTheLastKey()
    {
        int page = 0;
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            // The first page ends with a folder marker. It is not a file, yet it must serve as the
            // starting point; going on from a.json would list the marker again.
            return ++page == 1 ? Response::xml(listPage({"DaVerevo/books/a.json", "DaVerevo/books/zz/"}, true), 200)
                               : Response::xml(listPage({"DaVerevo/books/zz/b.json"}, false), 200);
        });
        connect();
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("books")));
        QVERIFY(files.ok());
        QCOMPARE(files.value->size(), 2);
        QCOMPARE(server->requests.size(), 2);
        // Parameters stand in sorted order with "/" as %2F, the same form that the SigV4 canonical
        // query uses.
        QCOMPARE(server->requests[0].target, QByteArray("/b?list-type=2&prefix=DaVerevo%2Fbooks%2F"));
        QCOMPARE(queryOf(server->requests[1]),
                 QByteArray("list-type=2&prefix=DaVerevo%2Fbooks%2F&start-after=DaVerevo%2Fbooks%2Fzz%2F"));
        QCOMPARE(server->requests[0].header("Host"), backend->hostHeader().toUtf8());
    }

    // Compares the bytes on the wire with what the signature covers, since a server rejects a
    // request when the two differ.
    void requestsGoOutAsSigned()
    {
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            // The etag comes back in quote entities, and the upload must return plain "abc".
            return request.method == "PUT" ? Response{200, {}, {{"ETag", "&quot;abc&quot;"}}, false}
                                           : Response{200, "content", {}, false};
        });
        connect();
        const auto etag = kittest::settle(backend->uploadBytes("body", QStringLiteral("notes/a b(1)~.json")));
        QCOMPARE(*etag.value, std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(*kittest::settle(backend->downloadBytes(QStringLiteral("notes/a b(1)~.json"))).value,
                 QByteArray("content"));

        const auto &put = server->requests[0];
        QCOMPARE(put.method, QByteArray("PUT"));
        // SigV4 leaves letters, digits and "-._~" as they are and encodes the rest, so the space
        // and parentheses change while "~" stays.
        QCOMPARE(put.target, QByteArray("/b/DaVerevo/notes/a%20b%281%29~.json"));
        QCOMPARE(put.body, QByteArray("body"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(put.header("x-amz-content-sha256"), QCryptographicHash::hash("body", QCryptographicHash::Sha256).toHex());
        // Can be compared exactly because the backend was given this same clock.
        QCOMPARE(put.header("x-amz-date"), kit->clock.now().toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toUtf8());
        QCOMPARE(put.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server->port()).toUtf8());

        // What the server can recompute from the wire alone equals what was signed.
        SigV4Signer::Request wire{put.method, QStringLiteral("/b/DaVerevo/notes/a b(1)~.json"), {},
                                  {{"Host", put.header("Host")},
                                   {"x-amz-content-sha256", put.header("x-amz-content-sha256")},
                                   {"x-amz-date", put.header("x-amz-date")}},
                                  put.header("x-amz-content-sha256")};
        // The path is handed over unencoded and the signer encodes it. If the backend had signed
        // another path, date or payload hash than it sent, the two signatures would differ.
        const auto signature = SigV4Signer::sign(
            wire, {"AKIDEXAMPLE", "secret", "us-east-1", "s3"}, kit->clock.now().toUTC());
        QCOMPARE(put.header("Authorization"), signature.authorization.toUtf8());
        // The comma after the last name pins the list to these three headers; Content-Type is sent
        // but not signed.
        QVERIFY(put.header("Authorization").contains("/us-east-1/s3/aws4_request, SignedHeaders=host;x-amz-content-sha256;x-amz-date,"));
        // A download has no body, so its payload hash is that of zero bytes.
        QCOMPARE(server->requests[1].header("x-amz-content-sha256"), SigV4Signer::sha256Hex({}));
    }

    void refusalsCarryTheirStatus()
    {
        server->setHandler([](const ScriptedHttpServer::Request &) {
            // The message holds a URL on purpose: the error text checked below carries the status
            // and the code but nothing from the message.
            return Response::xml("<Error><Code>SlowDown</Code><Message>http://x/?secret</Message></Error>", 503);
        });
        connect();
        const auto failed = kittest::settle(backend->downloadBytes(QStringLiteral("notes/a.json")));
        const auto error = wrenly::testing::errorOf<HttpFailure>(failed);
        QVERIFY(error);
        QCOMPARE(error->response()->status, 503);
        QVERIFY(isRateLimitError(*error));
        QCOMPARE(wrenly::testing::errorText(failed), QStringLiteral("S3 请求失败: HTTP 503 SlowDown"));
        // One request means the backend does not retry by itself; the failure goes to the caller,
        // which can tell from isRateLimitError() that it should slow down.
        QCOMPARE(server->requests.size(), 1);
    }

    void connectionTest()
    {
        QByteArray stored;
        server->setHandler([&](const ScriptedHttpServer::Request &request) {
            if (request.method == "PUT") {
                stored = request.body;
            }
            // Returns what the PUT stored, so the probe reads back its own bytes and the test
            // passes; the DELETE that follows removes the probe file.
            return Response{200, request.method == "GET" ? stored : QByteArray(), {}, false};
        });
        connect();
        QVERIFY(*kittest::settle(backend->testConnection()).value);
        QCOMPARE(stored, QByteArray("morvik_sync_connection_test"));
        QCOMPARE(server->requests.last().method, QByteArray("DELETE"));
        QCOMPARE(server->requests.last().target, QByteArray("/b/DaVerevo/.sync_test"));

        server->requests.clear();
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            // The upload succeeds but other bytes come back, so the answer must be false. Two
            // requests in all means that no DELETE follows a mismatch.
            return Response{200, request.method == "GET" ? QByteArray("changed") : QByteArray(), {}, false};
        });
        QVERIFY(!*kittest::settle(backend->testConnection()).value);
        QCOMPARE(server->requests.size(), 2);

        server->setHandler([](const ScriptedHttpServer::Request &) {
            // A refusal is reported as false, not thrown, and its reason goes to the log.
            return Response::xml("<Error><Code>InvalidAccessKeyId</Code></Error>", 403);
        });
        QVERIFY(!*kittest::settle(backend->testConnection()).value);
        QVERIFY(kit->logMessages(QStringLiteral("S3")).contains(
            QStringLiteral("连接测试失败: S3 请求失败: HTTP 403 InvalidAccessKeyId")));
    }

    void aRefusingServerEndsThePassAndBacksOff()
    {
        // Counts the requests that are refused: downloads at first, and listings as well once
        // refuseAll is set.
        int downloads = 0;
        bool refuseAll = false;
        server->setHandler([&](const ScriptedHttpServer::Request &request) {
            if (!refuseAll && queryOf(request).contains("list-type")) {
                return Response::xml(listPage({"DaVerevo/notes/a.json", "DaVerevo/notes/b.json", "DaVerevo/notes/c.json",
                                               "DaVerevo/notes/d.json"},
                                              false),
                                     200);
            }
            ++downloads;
            // Mixes 503, 429 and 503 to show that both statuses add to the same streak.
            return Response{downloads == 2 ? 429 : 503, "busy", {}, false};
        });
        SyncUiStateNotifier notifier;
        // Handed over without init(), unlike in connect(); the credential travels in the setup
        // instead.
        auto s3 = std::make_unique<S3Backend>(&kit->clock);
        DeviceSetup setup;
        setup.credential = s3Credential(server->baseUrl());
        setup.notifier = &notifier;
        auto d = makeDevice(*kit, std::move(s3), setup);
        const QString limited = QStringLiteral("云盘限流（连续 3 次 429/503），已中止本轮，稍后自动续传");

        const auto outcome = kittest::settle(d->engine->sync(QStringLiteral("手动"), false));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->error, std::optional<QString>(limited));
        // Four files are listed but the pass stops at the third refusal, so the fourth is never
        // asked for.
        QCOMPARE(downloads, 3);
        QCOMPARE(notifier.value().phase, SyncPhase::failed);
        QCOMPARE(d->sessions.back().error, std::optional<QString>(limited));
        QCOMPARE(d->sessions.back().backend, QStringLiteral("s3 · 127.0.0.1"));
        QCOMPARE(d->engine->gate().backoff(), std::chrono::seconds(2));
        QVERIFY(kit->logMessages(QStringLiteral("Sync")).contains(limited));

        // Automatic passes wait out the back-off instead of hammering the drive.
        d->engine->scheduleAutoSync();
        // The second part is one millisecond short of the two-second back-off, so the automatic
        // pass must not have run and the manual one is still the sole session.
        kit->clock.advance(std::chrono::milliseconds(1500 + 1999));
        QCOMPARE(d->sessions.size(), size_t(1));
        // Without a call that succeeded in between, the next refusal stops the next pass at once.
        refuseAll = true;
        // Restarted so that it counts the second pass alone; the engine's own streak carries on
        // from three.
        downloads = 0;
        QCOMPARE(kittest::settle(d->engine->sync(QStringLiteral("手动"), false)).value->error,
                 std::optional<QString>(QStringLiteral("云盘限流（连续 4 次 429/503），已中止本轮，稍后自动续传")));
        // Now the listing itself is refused, and as the fourth refusal in a row it ends the pass
        // after a single request.
        QCOMPARE(downloads, 1);
        // The wait doubles from two to four seconds with the second stopped pass.
        QCOMPARE(d->engine->gate().backoff(), std::chrono::seconds(4));
    }
};

// A listing taken as complete when it is not reads every file it missed as
// deleted: it follows the pages to the end, or fails.
class S3ListingHardeningTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<S3Backend> backend;

    // Pads the number to four digits, so key(7) ends in "0007.json" and the keys sort in page
    // order, as a real listing does.
    static QString key(int n) { return QStringLiteral("DaVerevo/books/%1.json").arg(n, 4, 10, QLatin1Char('0')); }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        server = std::make_unique<ScriptedHttpServer>();
        backend = std::make_unique<S3Backend>(&kit->clock);
        QVERIFY(kittest::settle(backend->init(s3Credential(server->baseUrl()), QStringLiteral("/DaVerevo"))).ok());
    }
    void cleanup()
    {
        backend.reset();
        server.reset();
        kit.reset();
    }

    // A listing once stopped after a hundred pages and was taken as whole.
    void continuationIsFollowedToTheEnd()
    {
        constexpr int kPages = 150;
        int page = 0;
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            ++page;
            // The last page still carries a token, "t150", but says it is not truncated. The
            // backend has to go by the flag; following the token would send a 151st request.
            return Response::xml(listPage({key(page)}, page < kPages, "t" + QByteArray::number(page)), 200);
        });
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("books")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QCOMPARE(files.value->size(), kPages);
        QCOMPARE(files.value->last().name, QStringLiteral("0150.json"));
        QCOMPARE(server->requests.size(), kPages);
        QCOMPARE(queryOf(server->requests[0]), QByteArray("list-type=2&prefix=DaVerevo%2Fbooks%2F"));
        // When the server gives a token, it is sent back and start-after is not used.
        QCOMPARE(queryOf(server->requests[1]),
                 QByteArray("continuation-token=t1&list-type=2&prefix=DaVerevo%2Fbooks%2F"));
    }

    void aListingThatCannotBeReadToItsEndFails_data()
    {
        // Each row names a fault, the error it must raise and the number of requests sent until
        // then, which shows that the backend stops at the faulty page.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("a page cut off") << "cut" << "S3 列表不完整：第 2 页的应答不完整或无法解析" << 2;
        QTest::newRow("truncated without a way on") << "no way on"
                                                    << "S3 列表不完整：服务器标明还有下一页，却没有给出续页标记" << 1;
        // A repeated token would fetch the same page forever.
        QTest::newRow("the same token again") << "same token" << "S3 列表不完整：服务器重复给出同一个续页标记" << 2;
        // Here the tokens do change, so the loop shows up only in the keys, which bring nothing
        // new.
        QTest::newRow("the same page under new tokens")
            << "same page" << "S3 列表不完整：第 2 页没有列出新的文件，服务器在原地翻页" << 2;
        // The status says success, so the body has to be recognised as something other than a
        // listing.
        QTest::newRow("an error in a 200 answer") << "error body" << "S3 列表不完整：第 1 页的应答不完整或无法解析" << 1;
        QTest::newRow("a login page") << "html" << "S3 列表不完整：第 1 页的应答不完整或无法解析" << 1;
    }
    void aListingThatCannotBeReadToItsEndFails()
    {
        QFETCH(QString, fault);
        QFETCH(int, requests);
        int page = 0;
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            ++page;
            // Page 1 falls through to the last return and is sound. Page 2 breaks off inside its
            // second entry, and although the entry before it is complete, the listing must fail
            // rather than return what was read.
            if (fault == QLatin1String("cut") && page == 2) {
                const QByteArray whole = listPage({key(2), key(3)}, false);
                return Response::xml(whole.left(whole.lastIndexOf("<Size>")), 200);
            }
            if (fault == QLatin1String("no way on")) {
                // With neither a key nor a token on the page, there is no point from which to
                // continue.
                return Response::xml(listPage({}, true), 200);
            }
            if (fault == QLatin1String("same token")) {
                // The key is new on each page, so the repeated token is the single thing wrong.
                return Response::xml(listPage({key(page)}, true, "t1"), 200);
            }
            if (fault == QLatin1String("same page")) {
                // The reverse case: a fresh token each time, but the same key.
                return Response::xml(listPage({key(1)}, true, "t" + QByteArray::number(page)), 200);
            }
            if (fault == QLatin1String("error body")) {
                return Response::xml("<Error><Code>InternalError</Code></Error>", 200);
            }
            if (fault == QLatin1String("html")) {
                return Response{200, "<html><body>请先登录</body></html>", {}, false};
            }
            // Reached by the first page of the "cut" row; the other faults have already returned
            // above.
            return Response::xml(listPage({key(page)}, true, "t" + QByteArray::number(page)), 200);
        });
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("books")));
        // Compares the whole message, so the page number in it is checked too.
        QTEST(wrenly::testing::errorText(files), "message");
        QCOMPARE(server->requests.size(), requests);
    }
};

WRENLY_TEST(S3BackendTest)
WRENLY_TEST(S3ListingHardeningTest)
#include "s3_backend_test.moc"
