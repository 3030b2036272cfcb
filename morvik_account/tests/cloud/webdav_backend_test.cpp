#include "test_registry.h"

#include "../kit_fixture.h"
#include "instant_clock.h"
#include "scripted_http_server.h"

#include "cloud/transport/http_date.h"
#include "cloud/transport/webdav_backend.h"
#include "cloud/transport/webdav_xml.h"
#include "utils/server_time.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace morvik;
using namespace cloudtest;
using Response = ScriptedHttpServer::Response;

namespace {

const QByteArray kListing = R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:">
  <d:response><d:href>http://nas.local/dav/DaVerevo/books/</d:href>
    <d:propstat><d:prop><d:getetag>"dir"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
  <d:response><d:href>http://nas.local/dav/DaVerevo/books/a%20b.json</d:href>
    <d:propstat><d:prop><d:getetag/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
    <d:propstat><d:prop><d:getetag>"abc-123"</d:getetag><d:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</d:getlastmodified></d:prop>
      <d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
  <d:response><d:href>/dav/DaVerevo/books/weak.json</d:href>
    <d:propstat><d:prop><d:getetag>W/"3-5f"</d:getetag><d:getlastmodified>2024-05-01T09:30:05Z</d:getlastmodified></d:prop>
      <d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
  <d:response><d:href>/dav/DaVerevo/books/archive/</d:href>
    <d:propstat><d:prop><d:getetag></d:getetag><d:getlastmodified>someday</d:getlastmodified></d:prop>
      <d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
  <d:response><d:href>/dav/DaVerevo/books/lost.json</d:href>
    <d:propstat><d:prop/><d:status>HTTP/1.1 403 Forbidden</d:status></d:propstat></d:response>
</d:multistatus>)";

CloudCredential credentialFor(const QString &serverUrl, const QString &password = QStringLiteral("pw"))
{
    return CloudCredential(QStringLiteral("webdav"), OrderedJson{{"serverUrl", toStd(serverUrl)},
                                                                 {"username", "reader"},
                                                                 {"password", toStd(password)}});
}

QByteArray depthZero(const QByteArray &href, const QByteArray &etag)
{
    return R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>)" + href + R"(</D:href><D:propstat><D:prop><D:getetag>)"
           + etag + R"(</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)";
}

QList<QByteArray> methods(const ScriptedHttpServer &server)
{
    QList<QByteArray> list;
    for (const auto &request : server.requests) {
        list.append(request.method + ' ' + request.target);
    }
    return list;
}

} // namespace

class WebDavBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<InstantClock> clock;
    std::unique_ptr<WebDavBackend> backend;

    void connect(const QString &path = QStringLiteral("/dav/"))
    {
        backend = std::make_unique<WebDavBackend>(clock.get());
        QVERIFY(kittest::settle(backend->init(credentialFor(server->baseUrl() + path), QStringLiteral("DaVerevo"))).ok());
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        server = std::make_unique<ScriptedHttpServer>();
        clock = std::make_unique<InstantClock>();
    }
    void cleanup()
    {
        backend.reset();
        server.reset();
        kit.reset();
    }

    void listingIsReadByLocalNames()
    {
        const auto files = webdav::parseListing(kListing, QStringLiteral("/DaVerevo/books/"));
        QVERIFY(files);
        QCOMPARE(files->size(), 3);
        QCOMPARE(files->at(0).name, QStringLiteral("a b.json"));
        QCOMPARE(files->at(0).etag, std::optional<QString>(QStringLiteral("abc-123")));
        QCOMPARE(files->at(0).modified, std::optional<QDateTime>(QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC)));
        QCOMPARE(files->at(1).etag, std::optional<QString>(QStringLiteral("3-5f")));
        QCOMPARE(files->at(1).modified, std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5), Qt::UTC)));
        QCOMPARE(files->at(2).name, QStringLiteral("archive"));
        QVERIFY(!files->at(2).etag);
        QVERIFY(!files->at(2).modified);

        // Prefixes mean nothing; a default namespace works as well.
        QByteArray plain = kListing;
        plain.replace("d:", "").replace("xmlns:d=", "xmlns=");
        QCOMPARE(webdav::parseListing(plain, QStringLiteral("/DaVerevo/books/"))->size(), 3);
        // A login page that happens to be XML is no listing.
        QVERIFY(!webdav::parseListing("<html><body>login</body></html>", QStringLiteral("/")));
        QVERIFY(!webdav::parseListing("", QStringLiteral("/")));
    }

    void answersNestedDeeperThanAnyServerWritesAreRefused()
    {
        const auto nested = [](int depth) {
            return "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/f/x</d:href><d:propstat>"
                   "<d:status>HTTP/1.1 200 OK</d:status><d:prop><d:getetag>"
                   + QByteArray("<a>").repeated(depth) + "e" + QByteArray("</a>").repeated(depth)
                   + "</d:getetag></d:prop></d:propstat></d:response></d:multistatus>";
        };
        QCOMPARE(webdav::parseListing(nested(50), QStringLiteral("/f/"))->size(), 1);
        // A million levels overflowed the stack while the tree was walked and freed.
        QVERIFY(!webdav::parseListing(nested(1000000), QStringLiteral("/f/")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, webdav::parseEtag(nested(1000000), QStringLiteral("/f/x")));
    }

    void serverTimesInEveryForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("time");
        const QDateTime t(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
        QTest::newRow("IMF-fixdate") << "Sun, 06 Nov 1994 08:49:37 GMT" << t;
        QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << t;
        QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << t;
        QTest::newRow("ISO 8601") << "1994-11-06T08:49:37Z" << t;
        QTest::newRow("nonsense") << "yesterday" << QDateTime();
        QTest::newRow("bad day") << "Sun, 36 Nov 1994 08:49:37 GMT" << QDateTime();
    }
    void serverTimesInEveryForm()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        const auto parsed = webdav::parseListing(
            "<multistatus><response><href>/f/x</href><propstat><status>HTTP/1.1 200 OK</status><prop><getlastmodified>"
                + text.toUtf8() + "</getlastmodified></prop></propstat></response></multistatus>",
            QStringLiteral("/f/"));
        QCOMPARE(parsed->at(0).modified.value_or(QDateTime()), time);
    }

    // The account kit's reader of its own servers' times lives in the same
    // app; when both shared one name, the linker kept one of them for both
    // callers and the other's forms went unread.
    void modificationTimesAndKitTimesKeepTheirOwnReaders()
    {
        const QDateTime http(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
        QCOMPARE(parseLastModified(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), std::optional<QDateTime>(http));
        QVERIFY(!parseServerTime(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")));
        const std::optional<QDateTime> kit = parseServerTime(QStringLiteral("2025-03-08 21:07:45.120553+08:00"));
        QCOMPARE(kit.value_or(QDateTime()).toMSecsSinceEpoch(),
                 QDateTime(QDate(2025, 3, 8), QTime(13, 7, 45, 120), Qt::UTC).toMSecsSinceEpoch());
    }

    void listingSendsOnePropfind()
    {
        server->setHandler([](const ScriptedHttpServer::Request &) { return Response::xml(kListing); });
        connect();
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("books")));
        QVERIFY(files.ok());
        QCOMPARE(files.value->size(), 3);
        QCOMPARE(methods(*server), (QList<QByteArray>{"PROPFIND /dav/DaVerevo/books/"}));
        const auto &request = server->requests.first();
        QCOMPARE(request.header("Depth"), QByteArray("1"));
        QCOMPARE(request.header("Authorization"), "Basic " + QByteArray("reader:pw").toBase64());
    }

    void listingAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QString page = QStringLiteral("WebDAV 服务返回了异常页面（HTTP %1），请检查服务器地址是否正确");
        QTest::newRow("missing folder") << 404 << QByteArray("Not Found") << QString();
        QTest::newRow("missing parent") << 409 << QByteArray() << QString();
        QTest::newRow("login page") << 200 << QByteArray("<!DOCTYPE html><html><p>login</html>") << page.arg(200);
        QTest::newRow("refused") << 401 << QByteArray("Unauthorized") << page.arg(401);
        QTest::newRow("refused with XML") << 401 << QByteArray("<d:error xmlns:d=\"DAV:\"/>") << page.arg(401);
        QTest::newRow("redirect") << 301 << QByteArray() << page.arg(301);
    }
    void listingAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        server->setHandler([&](const ScriptedHttpServer::Request &) { return Response{status, body, {}, false}; });
        connect();
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("books")));
        if (error.isEmpty()) {
            QVERIFY(files.ok());
            QVERIFY(files.value->isEmpty());
        } else {
            QCOMPARE(wrenly::testing::errorText(files), error);
        }
        QCOMPARE(server->requests.size(), 1);
    }

    void uploadCreatesFoldersAndAsksForAMissingEtag()
    {
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            if (request.method == "MKCOL") {
                return Response{request.target == "/dav/DaVerevo" ? 405 : 409, {}, {}, false};
            }
            if (request.method == "PUT") {
                return Response{201, {}, {}, false};
            }
            return Response::xml(depthZero("/dav/DaVerevo/notes/%E8%AF%BB%E4%B9%A6%20(1)%23.json", "\"e-7\""));
        });
        connect();
        const auto etag = kittest::settle(backend->uploadBytes("{\"x\":1}", QStringLiteral("notes/读书 (1)#.json")));
        QVERIFY(etag.ok());
        QCOMPARE(*etag.value, std::optional<QString>(QStringLiteral("e-7")));
        const QByteArray file = "/dav/DaVerevo/notes/%E8%AF%BB%E4%B9%A6%20%281%29%23.json";
        QCOMPARE(methods(*server), (QList<QByteArray>{"MKCOL /dav/DaVerevo", "MKCOL /dav/DaVerevo/notes", "PUT " + file,
                                                      "PROPFIND " + file}));
        QCOMPARE(server->requests[2].body, QByteArray("{\"x\":1}"));
        QCOMPARE(server->requests[2].header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(server->requests[3].header("Depth"), QByteArray("0"));
        QVERIFY(!kit->logMessages(QStringLiteral("WebDAV")).join('\n').contains(QStringLiteral("MKCOL")));

        // The etag comes from the PUT answer when there is one. The work folder
        // answered that it exists; the other one is made now.
        server->requests.clear();
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            return request.method == "PUT" ? Response{204, {}, {{"ETag", "W/\"9-a\""}}, false} : Response{201, {}, {}, false};
        });
        QCOMPARE(*kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/b.json"))).value,
                 std::optional<QString>(QStringLiteral("9-a")));
        QCOMPARE(methods(*server), (QList<QByteArray>{"MKCOL /dav/DaVerevo/notes", "PUT /dav/DaVerevo/notes/b.json"}));
    }

    // A pass makes each folder once, not before every upload; the next pass
    // asks again, and a folder removed during a pass is made again.
    void foldersAreMadeOncePerPass()
    {
        bool folderGone = false;
        server->setHandler([&](const ScriptedHttpServer::Request &request) {
            if (request.method == "MKCOL") {
                folderGone = false;
                return Response{201, {}, {}, false};
            }
            return Response{folderGone ? 409 : 201, {}, {{"ETag", "\"e\""}}, false};
        });
        connect();
        backend->beginPass();
        for (const char *file : {"notes/a.json", "notes/b.json", "books/c.json"}) {
            QVERIFY(kittest::settle(backend->uploadBytes("x", QString::fromLatin1(file))).ok());
        }
        QCOMPARE(methods(*server),
                 (QList<QByteArray>{"MKCOL /dav/DaVerevo", "MKCOL /dav/DaVerevo/notes", "PUT /dav/DaVerevo/notes/a.json",
                                    "PUT /dav/DaVerevo/notes/b.json", "MKCOL /dav/DaVerevo/books",
                                    "PUT /dav/DaVerevo/books/c.json"}));

        server->requests.clear();
        folderGone = true;
        QVERIFY(kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/d.json"))).ok());
        QCOMPARE(methods(*server), (QList<QByteArray>{"PUT /dav/DaVerevo/notes/d.json", "MKCOL /dav/DaVerevo",
                                                      "MKCOL /dav/DaVerevo/notes", "PUT /dav/DaVerevo/notes/d.json"}));

        server->requests.clear();
        backend->beginPass();
        QVERIFY(kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/e.json"))).ok());
        QCOMPARE(methods(*server), (QList<QByteArray>{"MKCOL /dav/DaVerevo", "MKCOL /dav/DaVerevo/notes",
                                                      "PUT /dav/DaVerevo/notes/e.json"}));

        // A conflict the folders do not explain is the server's answer.
        server->requests.clear();
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            return Response{request.method == "PUT" ? 409 : 201, {}, {}, false};
        });
        backend->beginPass();
        const auto refused = kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/f.json")));
        QCOMPARE(wrenly::testing::errorText(refused), QStringLiteral("WebDAV 上传失败: HTTP 409"));
        QCOMPARE(server->requests.size(), 3);
    }

    void uploadWithoutAnyEtagStillSucceeds()
    {
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            if (request.method == "MKCOL") {
                return Response{500, {}, {}, false};
            }
            if (request.method == "PROPFIND") {
                return Response{404, "Not Found", {}, false};
            }
            return Response{201, {}, {}, false};
        });
        connect();
        const auto etag = kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/a.json")));
        QVERIFY(etag.ok());
        QVERIFY(!etag.value->has_value());
        const QStringList warnings = kit->logMessages(QStringLiteral("WebDAV"));
        QVERIFY(warnings.contains(QStringLiteral("获取 ETag 失败，降级 mtime")));
        QVERIFY(warnings.join('\n').contains(QStringLiteral("MKCOL /DaVerevo/notes: HTTP 500")));
    }

    void refusedUploadFailsAtOnce()
    {
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            return Response{request.method == "PUT" ? 403 : 201, {}, {}, false};
        });
        connect();
        const auto etag = kittest::settle(backend->uploadBytes("x", QStringLiteral("notes/a.json")));
        QCOMPARE(wrenly::testing::errorText(etag), QStringLiteral("WebDAV 上传失败: HTTP 403"));
        QCOMPARE(std::count_if(server->requests.cbegin(), server->requests.cend(),
                               [](const auto &request) { return request.method == "PUT"; }),
                 1);
        QVERIFY(clock->waits.isEmpty());
    }

    void serverErrorsAreTriedThreeTimes()
    {
        int failures = 2;
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            return failures-- > 0 ? Response{503, {}, {}, false} : Response{200, "bytes", {}, false};
        });
        connect();
        const auto bytes = kittest::settle(backend->downloadBytes(QStringLiteral("notes/a.json")));
        QVERIFY(bytes.ok());
        QCOMPARE(*bytes.value, QByteArray("bytes"));
        QCOMPARE(clock->waits, (QList<qint64>{500, 1000}));

        failures = 3;
        server->requests.clear();
        clock->waits.clear();
        const auto failed = kittest::settle(backend->downloadBytes(QStringLiteral("notes/a.json")));
        QVERIFY(!failed.ok());
        QVERIFY(wrenly::testing::errorText(failed).contains(QStringLiteral("503")));
        QCOMPARE(server->requests.size(), 3);

        // A broken connection is tried again too; a 404 is an answer.
        int hangUps = 1;
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            return hangUps-- > 0 ? Response{200, {}, {}, true} : Response{404, {}, {}, false};
        });
        const auto missing = kittest::settle(backend->downloadBytes(QStringLiteral("notes/a.json")));
        QCOMPARE(wrenly::testing::errorText(missing), QStringLiteral("WebDAV 下载失败: HTTP 404"));
    }

    void deleteTakesMissingFilesAsDeleted()
    {
        server->setHandler([](const ScriptedHttpServer::Request &request) {
            return Response{request.target.endsWith("gone.json") ? 404 : 423, {}, {}, false};
        });
        connect();
        QVERIFY(kittest::settle(backend->deleteFile(QStringLiteral("gone.json"))).ok());
        QCOMPARE(wrenly::testing::errorText(kittest::settle(backend->deleteFile(QStringLiteral("locked.json")))),
                 QStringLiteral("WebDAV 删除失败: HTTP 423"));
    }

    void connectionTest_data()
    {
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<int>("getStatus");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("works") << QByteArray("ok") << 201 << 200 << true << true;
        QTest::newRow("reads back something else") << QByteArray("no") << 201 << 200 << false << true;
        QTest::newRow("refused") << QByteArray("ok") << 401 << 200 << false << false;
        QTest::newRow("read-back fails") << QByteArray("ok") << 201 << 500 << false << false;
    }
    void connectionTest()
    {
        QFETCH(QByteArray, readBack);
        QFETCH(int, putStatus);
        QFETCH(int, getStatus);
        server->setHandler([&](const ScriptedHttpServer::Request &request) {
            if (request.method == "PUT") {
                return Response{putStatus, {}, {{"ETag", "\"t\""}}, false};
            }
            if (request.method == "GET") {
                return Response{getStatus, readBack, {}, false};
            }
            return Response{request.method == "DELETE" ? 204 : 201, {}, {}, false};
        });
        connect();
        QTEST(*kittest::settle(backend->testConnection()).value, "ok");
        QTEST(methods(*server).contains("DELETE /dav/DaVerevo/.sync_test"), "deleted");
        if (!*kittest::settle(backend->testConnection()).value) {
            QVERIFY(kit->logMessages(QStringLiteral("WebDAV")).join('\n').contains(QStringLiteral("连接测试失败: ")));
        }
    }

    void credentialsNeverFollowARedirect()
    {
        ScriptedHttpServer elsewhere([](const ScriptedHttpServer::Request &) { return Response::xml("<multistatus/>"); });
        server->setHandler([&](const ScriptedHttpServer::Request &) {
            return Response{302, {}, {{"Location", (elsewhere.baseUrl() + QStringLiteral("/dav/")).toUtf8()}}, false};
        });
        connect();
        QVERIFY(!kittest::settle(backend->listFiles(QStringLiteral("books"))).ok());
        QVERIFY(!kittest::settle(backend->downloadBytes(QStringLiteral("books/a.json"))).ok());
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void anUntrustedCertificateIsRefused()
    {
        // A self-signed certificate, as a man in the middle would present.
        QTemporaryDir keys;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-keyout", keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0, "openssl could not make a certificate");
        ScriptedHttpServer tls(keys.filePath("cert.pem"), keys.filePath("key.pem"),
                               [](const ScriptedHttpServer::Request &) { return Response::xml("<multistatus/>"); });
        backend = std::make_unique<WebDavBackend>(clock.get());
        QVERIFY(kittest::settle(backend->init(credentialFor(tls.baseUrl() + QStringLiteral("/dav")), "/DaVerevo")).ok());
        const QString text = wrenly::testing::errorText(kittest::settle(backend->listFiles(QStringLiteral("books"))));
        QCOMPARE(text, QStringLiteral("WebDAV 服务器证书无法验证"));
        QVERIFY(!*kittest::settle(backend->testConnection()).value);
        QVERIFY(tls.requests.isEmpty());
    }

    void errorTextsCarryNoAddressOrSecret()
    {
        // A port nobody listens on, an address carrying a password and a token.
        const quint16 closed = [] {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            return probe.serverPort();
        }();
        backend = std::make_unique<WebDavBackend>(clock.get());
        QVERIFY(kittest::settle(backend->init(
                                    credentialFor(QStringLiteral("http://u:topsecret@127.0.0.1:%1/dav?token=abc").arg(closed),
                                                  QStringLiteral("hunter2")),
                                    QStringLiteral("/DaVerevo")))
                    .ok());
        const QString text = wrenly::testing::errorText(kittest::settle(backend->listFiles(QStringLiteral("books"))));
        QVERIFY(!text.isEmpty());
        for (const char *secret : {"topsecret", "token", "abc", "hunter2", "127.0.0.1"}) {
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        }
        QVERIFY(!*kittest::settle(backend->testConnection()).value);
        const QString logged = kit->logMessages().join('\n');
        QVERIFY(!logged.contains(QLatin1String("topsecret")));
        QVERIFY(!logged.contains(QLatin1String("hunter2")));
    }
};

// A proxy that cuts a PROPFIND answer short, or a server that says it left
// entries out, must fail the listing: a partial one reads as files deleted.
class WebDavListingHardeningTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::unique_ptr<ScriptedHttpServer> server;
    InstantClock clock;

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        server = std::make_unique<ScriptedHttpServer>();
    }
    void cleanup()
    {
        server.reset();
        kit.reset();
    }

    void aListingThatIsNotWholeFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("cause");
        const QString cut = QStringLiteral("服务器的应答在中途被截断，或不是完整的 XML");
        QTest::newRow("cut inside an entry") << kListing.left(kListing.indexOf("weak.json")) << cut;
        QTest::newRow("cut between entries") << kListing.left(kListing.indexOf("<d:response><d:href>/dav/DaVerevo/books/weak"))
                                            << cut;
        QByteArray partial = kListing;
        partial.replace("</d:multistatus>", "<d:response><d:href>/dav/DaVerevo/books/</d:href>"
                                            "<d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response></d:multistatus>");
        QTest::newRow("marked partial") << partial << QStringLiteral("服务器只返回了部分条目（HTTP 507）");
    }
    void aListingThatIsNotWholeFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, cause);
        server->setHandler([&](const ScriptedHttpServer::Request &) { return Response::xml(body); });
        WebDavBackend backend(&clock);
        QVERIFY(kittest::settle(backend.init(credentialFor(server->baseUrl() + QStringLiteral("/dav/")),
                                             QStringLiteral("DaVerevo")))
                    .ok());
        const auto files = kittest::settle(backend.listFiles(QStringLiteral("books")));
        QCOMPARE(wrenly::testing::errorText(files), QStringLiteral("WebDAV 列表不完整：") + cause);
        QCOMPARE(server->requests.size(), 1);
    }
};

WRENLY_TEST(WebDavBackendTest)
WRENLY_TEST(WebDavListingHardeningTest)
#include "webdav_backend_test.moc"
