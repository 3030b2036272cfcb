/*
 * Runs AiService against a local scripted HTTP server and checks what a caller sees: the pieces of
 * an answer, the final error message and the request that was sent. Each case queues a response,
 * starts a stream and lets run() spin an event loop until the stream ends, collecting everything
 * in a StreamRun. The first class covers normal answers, failures, cancelling and the connection
 * test; the second covers size caps and deadlines. Both build a new server for each test and flush
 * deferred deletions before they destroy it.
 */
#include "test_registry.h"

#include "fake_http_server.h"
#include "task_outcome.h"

#include "features/ai/ai_service.h"

#include <QEventLoop>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wren;
using wrenly::testing::FakeHttpServer;

namespace {

const QString kKey = QStringLiteral("sk-test-123");
const std::string kPath = "/v1/chat/completions";

// The content goes into the JSON as it stands, so it must hold no quotes, backslashes or control
// characters. The blank line at the end closes the event.
std::string sseEvent(const std::string &content)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}\n\n";
}

// An unset error has two meanings: the stream ended well, or it never ended. Only the ended flag
// tells them apart, so a test that expects no error should look at it or at the complete pieces.
struct StreamRun
{
    QStringList pieces;
    std::optional<QString> error;
    bool ended = false;
};

// Runs the stream until it ends (or `limit` passes) and records what it gave.
StreamRun run(std::unique_ptr<AiChatStream> stream, int limitMs = 5000)
{
    StreamRun result;
    QEventLoop loop;
    // The loop is the context object of both connections, so they vanish with it and no late
    // signal can write into a result that is gone. They are made before start() so that no early
    // signal is missed.
    QObject::connect(stream.get(), &AiChatStream::piece, &loop, [&](const QString &text) { result.pieces.append(text); });
    QObject::connect(stream.get(), &AiChatStream::ended, &loop, [&](const QString &message) {
        result.ended = true;
        // The stream reports success as an empty message, which is left as an unset error here.
        if (!message.isEmpty()) {
            result.error = message;
        }
        loop.quit();
    });
    // On this path the loop stops with ended still false, so a hanging stream fails a check
    // instead of blocking the whole test program.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    stream->start();
    loop.exec();
    return result;
}

FakeHttpServer::Response streamed(std::vector<std::string> chunks, int delayMs = 0)
{
    FakeHttpServer::Response response;
    response.contentType = "text/event-stream";
    response.chunks = std::move(chunks);
    response.chunkDelayMs = delayMs;
    return response;
}

// A port that accepts no new connection: its listen queue is full, so a
// further connect stays pending (the kernel drops the handshake).
class FullListenQueue
{
public:
    FullListenQueue()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero from the initialisation, which lets the kernel choose a free one;
        // getsockname() below writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // On Linux a backlog of 0 still admits one waiting connection, so the first client fills
        // the queue and the second finds it full. Both sockets are non-blocking, since connect()
        // on the second would otherwise hold up the constructor.
        for (int i = 0; i < 2; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_clients.push_back(client);
        }
        // Gives the kernel time to finish the first handshake, so that the queue is full before a
        // test connects.
        QTest::qWait(50);
    }
    ~FullListenQueue()
    {
        // The clients stay open until here because nothing calls accept(): they are what keeps the
        // queue occupied for the lifetime of the object.
        for (int client : m_clients) {
            ::close(client);
        }
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

} // namespace

class AiServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // The trailing slash is deliberate input: the service has to drop it to reach the path in
        // kPath, or the queued responses would not match.
        m_base = m_server->baseUrl().toString() + QStringLiteral("/v1/");
    }
    void cleanup()
    {
        // The streams' network managers go first, so the server sees no idle
        // connection it would wait for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One test destroys the server itself to free its port; resetting the empty pointer again
        // does nothing.
        m_server.reset();
    }

    void streamsAChunkedAnswerAndSendsTheRequestAsAgreed()
    {
        // The script mixes a comment line, a whole event and an event cut after 15 bytes, at
        // 'data: {"choices', with its rest and the end mark in the last chunk. The 20 ms gaps make
        // the parts arrive separately, and the reader must still give exactly two pieces.
        m_server->enqueue("POST", kPath,
                          streamed({": ping\n\n", sseEvent("你"), sseEvent("好").substr(0, 15), sseEvent("好").substr(15) + "data: [DONE]\n\n"}, 20));
        AiService service;
        // Key and model carry outer blanks on purpose; the header and the body checked below must
        // hold them trimmed.
        const StreamRun result = run(service.streamExplainText(QStringLiteral("  ") + kKey, m_base, QStringLiteral("围城"),
                                                               QString(), std::nullopt, std::nullopt,
                                                               QStringLiteral("explore"), QStringLiteral(" m1 "), QStringLiteral("选")));
        QVERIFY(result.ended);
        QCOMPARE(result.error, std::nullopt);
        QCOMPARE(result.pieces, (QStringList{"你", "好"}));

        const auto requests = m_server->requestsTo(kPath);
        QCOMPARE(requests.size(), size_t(1));
        const FakeHttpServer::Request &sent = requests.front();
        QCOMPARE(sent.method, std::string("POST"));
        QCOMPARE(sent.header("content-type"), std::string("application/json; charset=utf-8"));
        QCOMPARE(sent.header("authorization"), std::string("Bearer sk-test-123"));
        QCOMPARE(sent.header("accept"), std::string("text/event-stream"));
        // The expected body is built from the same arguments through the public helpers, so this
        // compares the bytes that were sent with chatBody() and doesn't pin the prompt wording.
        const QList<AiChatMessage> opening = AiChatClient::openingMessages(
            QStringLiteral("explore"), QStringLiteral("围城"), QString(), std::nullopt, std::nullopt, QStringLiteral("选"));
        QCOMPARE(QByteArray::fromStdString(sent.body), AiService::chatBody(QStringLiteral("m1"), opening));
    }

    void anAnswerEndedByCloseIsComplete()
    {
        FakeHttpServer::Response response = streamed({sseEvent("一"), sseEvent("二")}, 20);
        // The body has neither an end mark nor a length, so closing the connection is its regular
        // end. The test with cutAfterChunks is the counterpart, where the same silence is an
        // error.
        response.closeDelimited = true;
        m_server->enqueue("POST", kPath, response);
        AiService service;
        const StreamRun result = run(service.streamChat(kKey, m_base, {{"user", "q"}}, QString()));
        QCOMPARE(result.error, std::nullopt);
        QCOMPARE(result.pieces, (QStringList{"一", "二"}));
    }

    void aSlowStreamIsNotTimedOut()
    {
        m_server->enqueue("POST", kPath, streamed({sseEvent("慢"), sseEvent("慢")}, 400));
        AiService::Options options;
        // The 400 ms between the chunks is twice this limit. The stream passes only if the limit
        // covers connecting and no longer runs once the answer has begun.
        options.streamConnectTimeout = std::chrono::milliseconds(200);
        AiService service(options);
        const StreamRun result = run(service.streamChat(kKey, m_base, {{"user", "q"}}, QString()));
        QCOMPARE(result.error, std::nullopt);
        QCOMPARE(result.pieces.size(), 2);
    }

    void aCutStreamEndsWithAnError()
    {
        FakeHttpServer::Response response = streamed({sseEvent("半")});
        // The piece received before the break has to be kept, and the error comes in addition to
        // it.
        response.cutAfterChunks = true;
        m_server->enqueue("POST", kPath, response);
        AiService service;
        const StreamRun result = run(service.streamChat(kKey, m_base, {{"user", "q"}}, QString()));
        QCOMPARE(result.pieces, QStringList{"半"});
        QVERIFY2(result.error && result.error->startsWith(QStringLiteral("AI 回答中断：")), qPrintable(result.error.value_or("<none>")));
    }

    // The message column holds the full text a user sees. The detail comes from the error object,
    // else from the plain body, else from the status code, as the empty body and the empty object
    // show.
    void errorStatusesGiveTheirDetail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 JSON") << 401 << "application/json" << R"({"error":{"message":"Authentication Fails"}})"
                                  << "AI 请求失败 (Authentication Fails)";
        QTest::newRow("500 empty") << 500 << "text/plain" << "" << "AI 请求失败 (HTTP 500)";
        QTest::newRow("502 text") << 502 << "text/plain" << "upstream down" << "AI 请求失败 (upstream down)";
        QTest::newRow("404 empty object") << 404 << "application/json" << "{}" << "AI 请求失败 (HTTP 404)";
        // A successful status with a body that holds no event data gives no pieces and no error;
        // the empty message stands for the unset error.
        QTest::newRow("200 that is no event stream") << 200 << "text/html" << "<html>garbage</html>" << "";
    }
    void errorStatusesGiveTheirDetail()
    {
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(QString, body);
        QFETCH(QString, message);
        m_server->enqueue("POST", kPath, FakeHttpServer::Response::text(body.toStdString(), status, contentType.toStdString()));
        AiService service;
        const StreamRun result = run(service.streamChat(kKey, m_base, {{"user", "q"}}, QString()));
        QVERIFY(result.ended);
        QVERIFY(result.pieces.isEmpty());
        QCOMPARE(result.error.value_or(QString()), message);
    }

    void redirectsAreNotFollowed()
    {
        FakeHttpServer::Response moved = FakeHttpServer::Response::text("", 302);
        moved.headers = {{"Location", "/elsewhere"}};
        m_server->enqueue("POST", kPath, moved);
        AiService service;
        const StreamRun result = run(service.streamChat(kKey, m_base, {{"user", "q"}}, QString()));
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("AI 请求失败 (HTTP 302)"));
        // One request in total shows that the Location target was not fetched. The empty body
        // makes the status code the detail of the message.
        QCOMPARE(m_server->requests().size(), size_t(1));
    }

    void failuresBeforeAnyAnswer()
    {
        AiService::Options options;
        options.streamConnectTimeout = std::chrono::milliseconds(300);
        AiService service(options);

        // A key of a space and an ideographic space counts as blank, so the stream ends before a
        // request is made.
        const StreamRun noKey = run(service.streamChat(QStringLiteral(" \u3000"), m_base, {{"user", "q"}}, QString()));
        QCOMPARE(noKey.error.value_or(QString()), QStringLiteral("未配置 API Key"));
        // Plain http to a host other than this machine is refused locally, so the key never leaves
        // in clear. The check for no requests covers this and the blank key, and must come before
        // the server is destroyed.
        const StreamRun clear = run(service.streamChat(kKey, QStringLiteral("http://api.example.com/v1"), {{"user", "q"}}, QString()));
        QVERIFY(clear.error && clear.error->startsWith(QStringLiteral("网络连接失败，请检查 Base URL 是否正确：仅支持 https")));
        QVERIFY(m_server->requests().empty());

        // The port has to be read first. With the server gone nothing listens there, and the
        // system refuses the connection at once.
        const int closedPort = m_server->port();
        m_server.reset();
        const StreamRun refused =
            run(service.streamChat(kKey, QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort), {{"user", "q"}}, QString()));
        QCOMPARE(refused.error.value_or(QString()), QStringLiteral("网络连接失败，请检查 Base URL 是否正确：服务器拒绝了连接"));

        FullListenQueue full;
        QElapsedTimer clock;
        clock.start();
        const StreamRun timedOut =
            run(service.streamChat(kKey, QStringLiteral("http://127.0.0.1:%1/v1").arg(full.port()), {{"user", "q"}}, QString()));
        QCOMPARE(timedOut.error.value_or(QString()), QStringLiteral("网络连接失败，请检查 Base URL 是否正确：连接超时（0.3 秒）"));
        // The bound lies below the 5000 ms limit of run(), so the end must come from the service's
        // own 300 ms timeout, which the message shows as 0.3 seconds.
        QVERIFY(clock.elapsed() < 4000);
    }

    void cancellingClosesTheConnection()
    {
        // Three chunks at 300 ms intervals leave the server with more to send when the client goes
        // away after the first, which is what it counts as an abandoned stream.
        m_server->enqueue("POST", kPath, streamed({sseEvent("先"), sseEvent("后"), sseEvent("再")}, 300));
        AiService service;
        std::unique_ptr<AiChatStream> stream = service.streamChat(kKey, m_base, {{"user", "q"}}, QString());
        QStringList pieces;
        bool ended = false;
        connect(stream.get(), &AiChatStream::piece, this, [&](const QString &text) {
            pieces.append(text);
            // Cancels from inside the stream's own signal, so the stream must bear being stopped
            // while it is still delivering a piece.
            stream->cancel();
        });
        connect(stream.get(), &AiChatStream::ended, this, [&] { ended = true; });
        stream->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->abandonedStreams(), 1, 5000);
        QCOMPARE(pieces, QStringList{"先"});
        // Cancelling is silent: the caller who asked for it gets no ended signal, neither with nor
        // without a message.
        QVERIFY(!ended);
    }

    void testsTheConnection()
    {
        AiService service;
        m_server->enqueue("POST", kPath, FakeHttpServer::Response::json(R"({"choices":[]})"));
        QCOMPARE(wrenly::testing::settle(service.testConnection(kKey, m_base, QString())).value, true);
        const auto sent = m_server->requestsTo(kPath);
        QCOMPARE(sent.size(), size_t(1));
        // The empty model argument is replaced by the default model before the body is built.
        QCOMPARE(QByteArray::fromStdString(sent.front().body), AiService::testBody(QStringLiteral("deepseek-flash")));
        QCOMPARE(sent.front().header("authorization"), std::string("Bearer sk-test-123"));

        m_server->enqueue("POST", kPath, FakeHttpServer::Response::json(R"({"error":{"message":"no"}})", 401));
        QCOMPARE(wrenly::testing::settle(service.testConnection(kKey, m_base, QString())).value, false);
        QCOMPARE(wrenly::testing::settle(service.testConnection(QStringLiteral("  "), m_base, QString())).value, false);
        // Two requests, not three: the blank key gave false without reaching the server.
        QCOMPARE(m_server->requests().size(), size_t(2));
        // A base URL that can't be parsed, here for its unclosed bracket, is no plain failure: the
        // task ends with an AiBaseUrlError, so a caller can tell a typing mistake from a server
        // that says no.
        const auto unparsable = wrenly::testing::settle(service.testConnection(kKey, QStringLiteral("http://[::1/v1"), QString()));
        QVERIFY(wrenly::testing::errorOf<AiBaseUrlError>(unparsable));
    }

private:
    std::unique_ptr<FakeHttpServer> m_server;
    QString m_base;
};

// Lets a whole response travel as a column of the test table, through addColumn() and QFETCH.
Q_DECLARE_METATYPE(FakeHttpServer::Response)

// What a careless or hostile endpoint sends never grows without bound nor
// keeps the sheet waiting for ever: answers, streams and error bodies stop at
// their caps, silence and endless answers at their deadlines, each with a
// message that says so.
class AiServiceHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_server = std::make_unique<FakeHttpServer>(); }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_server.reset();
    }

    // In answerUnits a number is the exact length of all the text received, and -1 asks only for
    // at least one piece. The abandoned column says whether the server must also see the client
    // leave in the middle of a stream.
    void boundedAnswers_data()
    {
        QTest::addColumn<FakeHttpServer::Response>("response");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("answerUnits");
        QTest::addColumn<bool>("abandoned");

        FakeHttpServer::Response endless = streamed({sseEvent(std::string(1000, 'x'))});
        endless.endless = true;
        // Rows about caps give the idle limit room: a loaded machine can leave
        // the client unscheduled for seconds, which is not what they test.
        QTest::newRow("endless answer") << endless << 30000 << 30000 << AiService::kAnswerCutMessage
                                        << int(AiService::kMaxAnswerUnits) << true;

        // Lines that start with a colon are comments in an event stream and add no answer text.
        // The cap on the answer can't stop this one, so the limit on received data has to.
        FakeHttpServer::Response noText = streamed({": " + std::string(8000, 'p') + "\n"});
        noText.endless = true;
        QTest::newRow("endless stream without text") << noText << 30000 << 30000
                                                     << QStringLiteral("AI 返回的数据过多（超过 16 MiB），已停止接收") << 0 << true;

        // The delay of a minute is far beyond the 300 ms idle limit, so nothing arrives and no
        // text is expected.
        FakeHttpServer::Response silent = streamed({sseEvent("x")});
        silent.delayMs = 60000;
        QTest::newRow("silent server") << silent << 300 << 30000 << QStringLiteral("AI 服务器 0.3 秒没有回应，已停止等待") << 0
                                       << false;

        // The idle limit also holds between chunks. The piece that came before the silence is
        // kept, hence an answer of one unit.
        QTest::newRow("silent after the first piece")
            << streamed({sseEvent("先"), sseEvent("后")}, 60000) << 300 << 30000
            << QStringLiteral("AI 服务器 0.3 秒没有回应，已停止等待") << 1 << false;

        // A piece every 50 ms never reaches the idle limit of 30 s, so only the 800 ms deadline
        // for the whole answer can end it. How many pieces fit depends on timing, so the length is
        // left open with -1.
        FakeHttpServer::Response trickle = streamed({sseEvent("滴")}, 50);
        trickle.endless = true;
        QTest::newRow("answer that never ends") << trickle << 30000 << 800
                                                << QStringLiteral("AI 回答超过 0.8 秒仍未结束，已停止接收") << -1 << true;

        // An error body is read under a cap as well. The message shows its first kMaxDetailUnits
        // characters and an ellipsis, and the connection is dropped.
        FakeHttpServer::Response hugeError = streamed({std::string(64 * 1024, 'e')});
        hugeError.status = 500;
        hugeError.contentType = "text/plain";
        hugeError.endless = true;
        QTest::newRow("endless error body")
            << hugeError << 30000 << 30000
            << QStringLiteral("AI 请求失败 (") + QString(AiService::kMaxDetailUnits, QLatin1Char('e')) + QStringLiteral("…)")
            << 0 << true;
    }
    void boundedAnswers()
    {
        QFETCH(FakeHttpServer::Response, response);
        QFETCH(int, idleMs);
        QFETCH(int, answerMs);
        QFETCH(QString, message);
        QFETCH(int, answerUnits);
        QFETCH(bool, abandoned);
        m_server->enqueue("POST", kPath, response);
        AiService::Options options;
        options.idleTimeout = std::chrono::milliseconds(idleMs);
        options.answerTimeout = std::chrono::milliseconds(answerMs);
        AiService service(options);
        // The 60 s given to run() exceed the longest limit in the table, 30 s, so the service's
        // own limits act first and a missing end shows as a failure.
        const StreamRun result = run(service.streamChat(kKey, m_server->baseUrl().toString() + QStringLiteral("/v1"),
                                                        {{"user", "q"}}, QString()),
                                     60000);
        QVERIFY(result.ended);
        QCOMPARE(result.error.value_or(QString()), message);
        if (answerUnits >= 0) {
            QCOMPARE(int(result.pieces.join(QString()).size()), answerUnits);
        } else {
            QVERIFY(!result.pieces.isEmpty());
        }
        if (abandoned) {
            // The client has finished by now, but the server notices the closed connection only
            // later, so the count is polled.
            QTRY_COMPARE_WITH_TIMEOUT(m_server->abandonedStreams(), 1, 10000);
        }
    }

    void connectionTestOfASilentServerFails()
    {
        FakeHttpServer::Response silent = FakeHttpServer::Response::json("{}");
        silent.delayMs = 60000;
        m_server->enqueue("POST", kPath, silent);
        AiService::Options options;
        options.idleTimeout = std::chrono::milliseconds(300);
        AiService service(options);
        // settleWithin() gives an empty result if the task outlasts 30 s, so a lost idle limit
        // fails the check below instead of hanging the run.
        const auto answered = wrenly::testing::settleWithin(
            service.testConnection(kKey, m_server->baseUrl().toString() + QStringLiteral("/v1"), QString()),
            std::chrono::seconds(30));
        QVERIFY2(answered, "the connection test waited for ever");
        QCOMPARE(answered->value, false);
    }

private:
    std::unique_ptr<FakeHttpServer> m_server;
};

// Both classes are registered before the .moc file is included; that include has to come after the
// class definitions, since Q_OBJECT in a source file gets its meta-object code from there.
WRENLY_TEST(AiServiceTest)
WRENLY_TEST(AiServiceHardeningTest)
#include "ai_service_test.moc"
