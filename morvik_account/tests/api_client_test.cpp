/*
 * Runs the JSON readers, the HTTP client and the mapping of its failures to ApiError against known
 * input and expects exact results. The reader tests work on plain values, while the others send
 * requests to a local peer and wait for the outcome of the coroutine. FakeHttpServer plays back
 * answers that a test queues beforehand, and EndlessPeer keeps sending until the client hangs up.
 * Failures travel from the client as HttpFailure and are turned into ApiError, whose type, status
 * and text are then compared. An answer must be queued before the request that is meant to receive
 * it.
 */
#include "test_registry.h"

#include "fake_http_server.h"
#include "task_outcome.h"
#include "network/api_error.h"
#include "network/api_response.h"
#include "network/form_body.h"
#include "network/http_host.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace morvik;
using namespace std::chrono_literals;
using wrenly::testing::FakeHttpServer;

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON. Bad input belongs in
// a direct parseJson call.
OrderedJson json(const char *text)
{
    return *parseJson(QByteArray(text));
}

// A peer that answers every request with `head` and then body bytes for as
// long as the client reads, `step` bytes every `gapMs`: an endless download or
// a server that drips. Counts what it sent, so a test sees when the client
// stopped listening.
class EndlessPeer : public QObject
{
public:
    // Everything after listen() runs in slots on the creating thread, so the peer only moves while
    // that thread's event loop runs; a test that blocks would stall it. The connections use
    // lambdas, which is why the class needs no Q_OBJECT.
    EndlessPeer(QByteArray head, qsizetype step, int gapMs)
        : m_head(std::move(head))
        , m_step(step)
    {
        // No port is given, so the system picks a free one and url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        m_timer.setInterval(gapMs);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One instance serves one connection: a second would replace this pointer while
            // m_answering stays set, so it would get no head.
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                m_socket->readAll();
                // The first bytes to arrive count as the whole request. The flag keeps the head
                // from being sent again if the request comes in several pieces; later bytes are
                // just drained.
                if (!m_answering) {
                    m_answering = true;
                    m_socket->write(m_head);
                    m_timer.start();
                }
            });
            connect(m_socket, &QTcpSocket::disconnected, this, [this] {
                m_timer.stop();
                m_closed = true;
            });
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Keep at most a few steps queued so `sent` follows what the client takes.
            if (m_socket && m_socket->bytesToWrite() < 4 * m_step) {
                // Counts body bytes handed to the socket, including those still queued, but not
                // the head. It therefore runs somewhat ahead of what the client has read.
                m_sent += m_socket->write(QByteArray(m_step, 'x'));
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    qint64 sent() const { return m_sent; }
    bool closed() const { return m_closed; }

private:
    QTcpServer m_server;
    QTimer m_timer;
    // Becomes null when the socket is destroyed, which the timer slot checks before writing.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_head;
    qsizetype m_step;
    qint64 m_sent = 0;
    bool m_answering = false;
    bool m_closed = false;
};

// read() calls this process has made, or -1 where the system does not count them.
qint64 readCalls()
{
    // The counter covers the whole process, all threads included, and also the reads of this very
    // file. Only the difference between two calls is meaningful.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:")) {
            // The prefix is six characters long, so "syscr: 1234" leaves " 1234", which is trimmed
            // and gives 1234.
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

// Sends GET for "probe" and reduces the outcome to its failure kind. A success or another sort of
// error gives Unknown, so a test expecting a specific kind fails instead of crashing on an empty
// result.
HttpFailure::Kind failureKind(HttpClient &client, HttpRequestLimits limits = {})
{
    const auto outcome = kittest::settle(client.get(QStringLiteral("probe"), limits));
    const auto failure = kittest::errorOf<HttpFailure>(outcome);
    return failure ? failure->kind() : HttpFailure::Kind::Unknown;
}

} // namespace

// Checks the lenient readers on their own: a value that cannot be read gives the caller's fallback
// or an empty result, not an exception.
class JsonReadersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The test passes 7 as the fallback, so an expected 7 means the value was rejected. No row has
    // 7 as its input, which keeps the two cases apart.
    void intReadsNumbersAndTextLeniently_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("42") << qint64(42);
        // Truncation goes toward zero: -3.9 gives -3, where rounding down would give -4.
        QTest::newRow("real truncates") << QByteArray("-3.9") << qint64(-3);
        QTest::newRow("text integer") << QByteArray("\" -3 \"") << qint64(-3);
        QTest::newRow("text real") << QByteArray("\"12.9\"") << qint64(12);
        QTest::newRow("NaN text") << QByteArray("\"NaN\"") << qint64(7);
        QTest::newRow("words") << QByteArray("\"abc\"") << qint64(7);
        QTest::newRow("bool") << QByteArray("true") << qint64(7);
        QTest::newRow("null") << QByteArray("null") << qint64(7);
        QTest::newRow("list") << QByteArray("[1]") << qint64(7);
        QTest::newRow("real beyond 64 bits") << QByteArray("1e30") << qint64(7);
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. A plain
        // cast would turn it into -1 instead of giving the fallback.
        QTest::newRow("unsigned beyond 64 bits") << QByteArray("18446744073709551615") << qint64(7);
        QTest::newRow("text beyond 64 bits") << QByteArray("\"99999999999999999999\"") << qint64(7);
        // 2^63 - 1 must come through exactly. A detour through double would round it up to 2^63,
        // which is out of range.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << qint64(9223372036854775807LL);
    }
    void intReadsNumbersAndTextLeniently()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        QCOMPARE(jsonInt(*parseJson(value), 7), expected);
    }

    void boolReadsTextAndNumbers()
    {
        QCOMPARE(jsonBool(json("\" TRUE \"")), true);
        // "yes" is not a recognised word, so the result follows the fallback. Both fallbacks are
        // tried, since one alone could match by chance.
        QCOMPARE(jsonBool(json("\"yes\""), true), true);
        QCOMPARE(jsonBool(json("\"yes\""), false), false);
        // Here and in the next two checks the fallback is the opposite of the expected result, so
        // a pass proves that the value itself was read.
        QCOMPARE(jsonBool(json("0.0"), true), false);
        QCOMPARE(jsonBool(json("2"), false), true);
        QCOMPARE(jsonBool(json("\"0\""), true), false);
        QCOMPARE(jsonBool(json("null"), true), true);
    }

    void stringGivesTextForms()
    {
        QCOMPARE(jsonString(json("12")), QStringLiteral("12"));
        QCOMPARE(jsonString(json("true")), QStringLiteral("true"));
        // JSON null counts as absent and gives the fallback, not the text "null".
        QCOMPARE(jsonString(json("null"), QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(jsonString(json("\"文\"")), QStringLiteral("文"));
    }

    void mapsAndMapLists()
    {
        QVERIFY(!jsonMap(json("[1]")));
        QCOMPARE(*jsonMap(json("{\"a\":1}")), json("{\"a\":1}"));
        // Elements that are not maps are dropped without an error: of four entries two remain, and
        // {"b": 2} moves from index 3 to index 1.
        const auto list = jsonMapList(json(R"([{"a": 1}, 2, "x", {"b": 2}])"));
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1], json("{\"b\":2}"));
        QVERIFY(jsonMapList(json("{}")).empty());
    }

    void envelopeReadsCodeMsgAndData()
    {
        // Counts converter calls across both envelopes below, to show when the converter is left
        // out.
        int converted = 0;
        const auto convert = [&](const OrderedJson &data) {
            ++converted;
            return jsonString(data);
        };
        // Code and msg go through lenient reading: the text "600" becomes the number 600 and the
        // number 5 becomes the text "5".
        const auto textual = ApiResponse<QString>::fromJson(json(R"({"code":"600","msg":5,"data":"d"})"), convert);
        QCOMPARE(textual.code, qint64(600));
        QCOMPARE(textual.msg, QStringLiteral("5"));
        QCOMPARE(textual.data, std::optional<QString>(QStringLiteral("d")));
        // A missing code reads as -1, so it cannot be confused with a code such as 600.
        const auto bare = ApiResponse<QString>::fromJson(json(R"({"data":null})"), convert);
        QCOMPARE(bare.code, qint64(-1));
        QVERIFY(!bare.data);
        // Still 1 after two envelopes: null data leaves the optional empty without calling the
        // converter.
        QCOMPARE(converted, 1);
    }
};

// Covers what the client sends and how its failures look to the user, each test against its own
// scripted server.
class ApiClientTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_server;

    // Posts an empty form and returns the failure as an ApiError. If no HttpFailure came, it warns
    // and returns a Network error with a marker text, so the caller's comparison of the message
    // fails.
    ApiError failureOf(HttpClient &client, const std::string &path)
    {
        const auto outcome = kittest::settle(client.postForm(QString::fromStdString(path), FormBody()));
        const auto error = kittest::errorOf<HttpFailure>(outcome);
        if (!error) {
            qWarning("request did not fail with an HttpFailure");
            return ApiError(ApiErrorType::Network, QStringLiteral("<none>"));
        }
        return ApiError::from(*error);
    }

private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, so queued answers and
    // recorded requests never carry over to the next one.
    void init() { m_server = std::make_unique<FakeHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void transportFailuresMapToApiErrors()
    {
        struct Case
        {
            const char *name;
            FakeHttpServer::Response response;
            ApiErrorType type;
            // Empty when the request failed without any HTTP status, as in the slow case.
            std::optional<int> http;
            QString message;
        };
        FakeHttpServer::Response slow = FakeHttpServer::Response::json(R"({"code":600})");
        // 1500 ms is past the 300 ms limit given to the host below but within the 2 s one, so the
        // shorter limit has to be what ends the request.
        slow.delayMs = 1500;
        // A non-empty msg in a JSON object becomes the message; otherwise a general text with the
        // status is used, even when an array holds an object with a msg. Statuses 302 and 404 give
        // Business, 500 and 502 give Server.
        const std::vector<Case> cases{
            {"404 with a JSON msg", FakeHttpServer::Response::json(R"({"msg":"会话已过期，请重新登录"})", 404),
             ApiErrorType::Business, 404, QStringLiteral("会话已过期，请重新登录")},
            {"502 with HTML", FakeHttpServer::Response::text("<html>bad gateway</html>", 502, "text/html"),
             ApiErrorType::Server, 502, QStringLiteral("请求失败（HTTP 502）")},
            {"404 with an empty msg", FakeHttpServer::Response::json(R"({"msg":""})", 404), ApiErrorType::Business,
             404, QStringLiteral("请求失败（HTTP 404）")},
            {"non-object body", FakeHttpServer::Response::json(R"([{"msg":"x"}])", 500), ApiErrorType::Server, 500,
             QStringLiteral("请求失败（HTTP 500）")},
            {"redirect is not followed", FakeHttpServer::Response::text("", 302), ApiErrorType::Business, 302,
             QStringLiteral("请求失败（HTTP 302）")},
            {"slow answer", slow, ApiErrorType::Timeout, std::nullopt, QStringLiteral("请求超时，请稍后再试")},
        };
        HttpHost host(m_server->baseUrl(), 2s, 300ms);
        for (const Case &c : cases) {
            // Each answer is queued just before its request, so the cases must run one after
            // another. The slow case comes last, so no other case runs while its delayed answer is
            // pending.
            m_server->enqueue("POST", "/probe", c.response);
            const ApiError error = failureOf(host.client(), "probe");
            QVERIFY2(error.type() == c.type, c.name);
            QVERIFY2(error.http() == c.http, c.name);
            QVERIFY2(error.message() == c.message, qPrintable(QLatin1String(c.name) + QLatin1String(": ") + error.message()));
        }
    }

    void refusedConnectionIsANetworkError()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // Listening and closing again yields a port number on which nothing listens, so the
        // connection is refused at once instead of timing out.
        closed.close();
        HttpHost host(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        const ApiError error = failureOf(host.client(), "probe");
        QCOMPARE(error.type(), ApiErrorType::Network);
        QCOMPARE(error.message(), QStringLiteral("网络不可用，请检查网络后重试"));
        QCOMPARE(error.toString(), QStringLiteral("ApiError(network): 网络不可用，请检查网络后重试"));
    }

    void cancelledRequestCarriesNoMessage()
    {
        FakeHttpServer::Response slow = FakeHttpServer::Response::json("{}");
        slow.delayMs = 2000;
        m_server->enqueue("POST", "/slow", slow);
        HttpHost host(m_server->baseUrl());
        // The task is kept rather than settled here, because the cancel timer has to be set up
        // while the request is under way.
        auto task = kittest::capture(host.client().postForm(QStringLiteral("slow"), FormBody()));
        // The timer fires inside the event loop that waitFor runs. At 100 ms it comes well before
        // the answer at 2000 ms, so the request is still open when it is cancelled.
        QTimer::singleShot(100, [&] { host.client().cancelAll(); });
        const auto outcome = QCoro::waitFor(std::move(task));
        const auto failure = kittest::errorOf<HttpFailure>(outcome);
        QVERIFY(failure);
        const ApiError error = ApiError::from(*failure);
        QCOMPARE(error.type(), ApiErrorType::Canceled);
        // With no message the text ends after the type, without the colon seen in the network
        // error above.
        QCOMPARE(error.toString(), QStringLiteral("ApiError(canceled)"));
    }

    void formBodyKeepsOrderAndEncodesBrackets()
    {
        m_server->enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(R"({"code":600})"));
        // The base has a path of its own and the request below starts with a slash. Standard URL
        // resolution would then drop "/api", yet the request must arrive at /api/feedback/submit.
        HttpHost host(QUrl(m_server->baseUrl().toString() + QStringLiteral("/api/")));
        FormBody form;
        form.add(QStringLiteral("title"), QStringLiteral("a b&c=中"))
            .addList(QStringLiteral("attachments"), {OrderedJson{{"url", "https://x/1?a=b"}, {"size", 12}}});
        const auto outcome = kittest::settle(host.client().postForm(QStringLiteral("/feedback/submit"), form));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->status, 200);
        const auto requests = m_server->requestsTo("/api/feedback/submit");
        QCOMPARE(requests.size(), size_t(1));
        // Fields keep the order in which they were added. The space becomes "+", "&" becomes %26
        // and 中 becomes its three UTF-8 bytes. The list entry turns into the keys
        // attachments[0][url] and attachments[0][size], with the brackets escaped too.
        QCOMPARE(QByteArray::fromStdString(requests[0].body),
                 QByteArray("title=a+b%26c%3D%E4%B8%AD&attachments%5B0%5D%5Burl%5D=https%3A%2F%2Fx%2F1%3Fa%3Db"
                            "&attachments%5B0%5D%5Bsize%5D=12"));
        QCOMPARE(requests[0].header("Content-Type"), std::string("application/x-www-form-urlencoded"));
        QCOMPARE(requests[0].header("Cookie"), std::string());
    }

    void failureTextNeverHoldsTheUrl()
    {
        // The path contains the word searched for below, so a failure text that quotes the URL
        // would be caught.
        m_server->enqueue("POST", "/secret-token-abc", FakeHttpServer::Response::text("", 500));
        HttpHost host(m_server->baseUrl());
        const auto outcome = kittest::settle(host.client().postForm(QStringLiteral("secret-token-abc"), FormBody()));
        const auto failure = kittest::errorOf<HttpFailure>(outcome);
        QVERIFY(failure);
        QVERIFY(!QString::fromUtf8(failure->what()).contains(QStringLiteral("secret")));
        QVERIFY(!QString::fromUtf8(failure->what()).contains(QStringLiteral("127.0.0.1")));
    }
};

// Replies are bounded in size and requests in time, whatever the peer does.
class HttpReplyLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void announcedHugeReplyIsRefusedBeforeItArrives()
    {
        // Announces 3 GiB (3 * 1024^3 bytes) and sends 64 KiB per millisecond, so waiting for the
        // end is no option.
        EndlessPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\n", 64 * 1024, 1);
        HttpHost host(peer.url());
        QCOMPARE(failureKind(host.client()), HttpFailure::Kind::ReplyTooLarge);
        // closed() is set in a slot, so the event loop must keep running until the disconnect
        // reaches the peer.
        QTRY_VERIFY(peer.closed());
        // The bound is loose because socket buffers take in bytes that the client never reads. It
        // still shows that only a small part of the announced size was sent.
        QVERIFY2(peer.sent() < 32 * HttpHost::kApiReplyCap, qPrintable(QString::number(peer.sent())));
    }

    void unannouncedReplyStopsAtTheCap()
    {
        // Without Content-Length the body lasts until the connection closes, so its size can only
        // be noticed by counting what arrives.
        EndlessPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 64 * 1024, 1);
        HttpHost host(peer.url());
        QCOMPARE(failureKind(host.client()), HttpFailure::Kind::ReplyTooLarge);
        QTRY_VERIFY(peer.closed());
        QVERIFY2(peer.sent() < 32 * HttpHost::kApiReplyCap, qPrintable(QString::number(peer.sent())));
    }

    void capsApplyToErrorBodiesAndGiveWayToARequestsOwnLimit()
    {
        FakeHttpServer server;
        // Two of these make 614400 bytes: more than the client's cap of 524288 but less than the
        // 1048576 that the second request allows itself.
        const std::string big(300 * 1024, 'x');
        FakeHttpServer::Response chunked = FakeHttpServer::Response::text("", 500);
        // Each piece alone is below the cap, so the check must add them up. The result must also
        // be ReplyTooLarge although the status is 500.
        chunked.chunks = {big, big};
        server.enqueue("GET", "/probe", chunked);
        server.enqueue("GET", "/probe", FakeHttpServer::Response::text(big + big));
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        options.maxReplyBytes = 512 * 1024;
        HttpClient client(options);
        QCOMPARE(failureKind(client), HttpFailure::Kind::ReplyTooLarge);
        // The limit passed with a request replaces the client's cap, here upwards, and the whole
        // body comes back.
        const auto outcome = kittest::settle(client.get(QStringLiteral("probe"), {.maxReplyBytes = 1024 * 1024}));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->body.size(), qsizetype(2 * big.size()));
        const ApiError error = ApiError::from(HttpFailure(HttpFailure::Kind::ReplyTooLarge));
        QCOMPARE(error.type(), ApiErrorType::Server);
        QVERIFY(!error.message().isEmpty());
    }

    // An answer's head of 4 KiB arrives in a few reads, not one per byte.
    void answerHeadIsReadInBlocks()
    {
        if (readCalls() < 0) {
            QSKIP("this system does not count read calls");
        }
        FakeHttpServer server;
        FakeHttpServer::Response answer = FakeHttpServer::Response::text("ok");
        // A line is a name of 10 or 11 characters, 48 of value and 4 for separator and line end:
        // 10 * 62 + 54 * 63 = 4022 bytes in all.
        for (int i = 0; i < 64; ++i) {
            answer.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(48, 'f'));
        }
        server.enqueue("GET", "/probe", answer);
        server.enqueue("GET", "/probe", answer);
        HttpClientOptions options;
        options.baseUrl = server.baseUrl();
        HttpClient client(options);
        // The first request opens the connection; the second one is counted.
        QVERIFY(kittest::settle(client.get(QStringLiteral("probe"))).ok());
        const qint64 before = readCalls();
        const auto outcome = kittest::settle(client.get(QStringLiteral("probe")));
        const qint64 reads = readCalls() - before;
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->body, QByteArray("ok"));
        // Reading byte by byte would take over 4000 calls. The margin up to 200 leaves room for
        // other reads in the process, including those of readCalls() itself.
        QVERIFY2(reads < 200, qPrintable(QString::number(reads)));
    }

    void tricklingPeerMeetsTheDeadline()
    {
        // One byte every 100 ms never trips the 15 s receive limit.
        EndlessPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 1, 100);
        HttpHost host(peer.url());
        // The deadline covers the request as a whole and is not extended by arriving bytes. At one
        // byte per 100 ms, about seven are sent before it ends.
        QCOMPARE(failureKind(host.client(), {.deadline = std::chrono::milliseconds(700)}),
                 HttpFailure::Kind::DeadlineExceeded);
        // Shows that the body had begun, so the deadline also holds in the middle of a reply and
        // not just while waiting for the head.
        QVERIFY(peer.sent() > 0);
        QTRY_VERIFY(peer.closed());
        QCOMPARE(ApiError::from(HttpFailure(HttpFailure::Kind::DeadlineExceeded)).type(), ApiErrorType::Timeout);
    }
};

// The classes with Q_OBJECT are defined in this .cpp, so the .moc file has to be included after
// them, at the end.
WRENLY_TEST(JsonReadersTest)
WRENLY_TEST(HttpReplyLimitsTest)
WRENLY_TEST(ApiClientTest)
#include "api_client_test.moc"
