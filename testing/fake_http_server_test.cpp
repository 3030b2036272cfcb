/*
 * Checks a scripted HTTP server from the client's side, through a real QNetworkAccessManager. Each
 * slot makes its own server and client, scripts answers by verb and path before sending, then
 * compares what the client received or what the server recorded. Plain exchanges go through
 * fetch(), which waits for the end; the held and slow cases keep the reply themselves, because
 * they must act while the request is still open.
 */
#include "fake_http_server.h"
#include "test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using wrenly::testing::FakeHttpServer;

class FakeHttpServerTest : public QObject
{
    Q_OBJECT

    QByteArray fetch(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &verb,
                     const QByteArray &body, int *status)
    {
        QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
        // Attaching the spy after sending loses nothing: the reply finishes from the event loop,
        // which first turns inside wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // If no answer arrives in five seconds, the status attribute is unset and toInt() gives 0,
        // so a comparison with 200 or 404 fails.
        finished.wait(5000);
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray data = reply->readAll();
        reply->deleteLater();
        return data;
    }

private Q_SLOTS:
    void answersQueuedThenHandlerThenNotFound()
    {
        FakeHttpServer server;
        // Both scripts match the same verb and path. The request with a=1 uses up the queued
        // answer and gets code 600; the one with a=2 finds the queue empty and reaches the
        // handler, which echoes 2.
        server.enqueue("POST", "/api/x", FakeHttpServer::Response::json(R"({"code":600})"));
        server.setHandler("POST", "/api/x", [](const FakeHttpServer::Request &request) {
            return FakeHttpServer::Response::json("{\"echo\":\"" + request.param("a") + "\"}");
        });
        QNetworkAccessManager nam;
        QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/x"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        int status = 0;
        QCOMPARE(fetch(nam, request, "POST", "a=1", &status), QByteArray(R"({"code":600})"));
        QCOMPARE(status, 200);
        QCOMPARE(fetch(nam, request, "POST", "a=2", &status), QByteArray(R"({"echo":"2"})"));
        QNetworkRequest other(server.baseUrl().resolved(QUrl(QStringLiteral("/nothing"))));
        fetch(nam, other, "GET", {}, &status);
        QCOMPARE(status, 404);

        // Filtered by path, so the request to /nothing is not among the two.
        const auto recorded = server.requestsTo("/api/x");
        QCOMPARE(recorded.size(), size_t(2));
        QCOMPARE(recorded[0].body, std::string("a=1"));
        QCOMPARE(recorded[1].header("content-type"), std::string("application/x-www-form-urlencoded"));
    }

    // A held request is recorded at once and answered, as scripted, only once let go.
    void heldAnswersWaitForTheRelease()
    {
        FakeHttpServer server;
        server.enqueue("GET", "/held", FakeHttpServer::Response::text("late"));
        server.holdAnswers();
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/held")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The client sends only while the event loop turns, which this polling macro provides.
        QTRY_COMPARE(server.heldRequests(), 1);
        QCOMPARE(server.requestsTo("/held").size(), size_t(1));
        // A false result after 100 ms is the wanted one: the request is recorded, yet no answer
        // has come.
        QVERIFY(!finished.wait(100));
        server.releaseAnswers();
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), QByteArray("late"));
        QCOMPARE(server.heldRequests(), 0);
        reply->deleteLater();
    }

    void streamsChunks()
    {
        FakeHttpServer server;
        FakeHttpServer::Response response;
        response.contentType = "text/event-stream";
        response.chunks = {"data: 1\n\n", "data: 2\n\n"};
        response.chunkDelayMs = 50;
        server.enqueue("GET", "/sse", response);
        QNetworkAccessManager nam;
        int status = 0;
        const QByteArray body = fetch(nam, QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/sse")))),
                                      "GET", {}, &status);
        // fetch() reads after the reply has finished, so both chunks come back joined in order.
        QCOMPARE(body, QByteArray("data: 1\n\ndata: 2\n\n"));
    }

    void slowAnswerDoesNotBlockShutdown()
    {
        auto server = std::make_unique<FakeHttpServer>();
        auto slow = FakeHttpServer::Response::json("{}");
        // Far beyond the test's own time limit: a hang in shutdown fails the test.
        slow.delayMs = 600000;
        server->enqueue("GET", "/slow", slow);
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(server->baseUrl().resolved(QUrl(QStringLiteral("/slow")))));
        // The server must have the request before it is destroyed, or the shutdown would not meet
        // a pending answer.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), size_t(1), 5000);
        server.reset();
        reply->abort();
        reply->deleteLater();
    }
};

WRENLY_TEST(FakeHttpServerTest)
#include "fake_http_server_test.moc"
