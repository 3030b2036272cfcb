/*
 * Talks to a running local static server over loopback sockets and compares statuses, headers and
 * bodies as raw bytes. One-shot requests block until the server closes the connection, while
 * connections that stay open are read through the event loop. Each test class writes a folder of
 * files, starts one server in initTestCase and shares it, with the secret path prefix taken from
 * its index URL, among its tests, so that step has to succeed first. The first class covers paths,
 * hosts, methods and keep-alive; the second covers crowded and stalled connections, ranges and
 * oversized heads.
 */
#include "test_registry.h"

#include "features/reader/reader_local_static_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

using namespace wren;

namespace {

// A default-built value, with status 0 and nothing else, stands for no answer: the connection
// failed or the time ran out.
struct RawAnswer
{
    int status = 0;
    // Lower-cased when filled in, so tests have to search for header names and values in lower
    // case.
    QByteArray headers;
    QByteArray body;
};

// Sends the request text exactly as written: the paths under test are ones a
// well-behaved client would normalise away.
RawAnswer rawRequest(int port, const QByteArray &method, const QByteArray &target, const QByteArray &host = {},
                     const QByteArray &extraHeaders = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    // A null host, as the default argument gives, stands for the server's own address and port. An
    // empty but non-null one would be sent as an empty Host value.
    const QByteArray hostHeader = host.isNull() ? "127.0.0.1:" + QByteArray::number(port) : host;
    // Extra headers bring their own line ends, as in "Range: bytes=0-9\r\n". Connection: close
    // lets the end of the connection mark the end of the answer, so the loop below needs no
    // Content-Length.
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n" + extraHeaders
                 + "Connection: close\r\n\r\n");
    QByteArray reply;
    // These waits do not run this thread's event loop, so the server has to answer without
    // depending on it. The loop ends when the socket is closed and drained, or after five seconds
    // of silence.
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()) {
            break;
        }
    }
    RawAnswer answer;
    // The first blank line parts headers from body, and the 4 below skips its two line ends.
    // Without one, split is -1 and the body stays empty.
    const qsizetype split = reply.indexOf("\r\n\r\n");
    answer.headers = reply.left(split).toLower();
    answer.body = split < 0 ? QByteArray() : reply.mid(split + 4);
    // "HTTP/1.1 " is nine characters long, so the three digits from offset 9 are the status:
    // "HTTP/1.1 404" gives 404. An empty reply gives 0.
    answer.status = reply.mid(9, 3).toInt();
    return answer;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folders are made first, so a name such as fonts/lxgw_wenkai.woff2 works in a
    // fresh temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// 200000 bytes running through the alphabet, so a wrong offset shows.
QByteArray alphabetBytes()
{
    QByteArray bytes(200000, 'a');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Byte 0 is a, byte 25 is z and byte 26 is a again. Byte 199990 is y, since 199990 = 26 *
        // 7691 + 24.
        bytes[i] = char('a' + i % 26);
    }
    return bytes;
}

// "/<secret>": what every path of the server starts with.
QByteArray secretPrefix(const ReaderLocalStaticServer &server)
{
    const QString path = server.indexUrl().path();
    // Cuts at the last slash, so "/abc/index.html" gives "/abc". Targets appended to the prefix
    // therefore bring their own leading slash.
    return path.left(path.lastIndexOf(QLatin1Char('/'))).toUtf8();
}

// Reads the answers of one connection in turn (each with a Content-Length), spinning the event loop.
class AnswerReader
{
public:
    explicit AnswerReader(QTcpSocket &socket)
        : m_socket(socket)
    {
    }

    // Collects bytes until one whole answer is there, then takes just that one off the front of
    // the buffer. When the time runs out it returns a status of 0 and keeps the partial bytes.
    RawAnswer next(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            m_pending += m_socket.readAll();
            const qsizetype split = m_pending.indexOf("\r\n\r\n");
            if (split >= 0) {
                const QByteArray headers = m_pending.left(split).toLower();
                const qsizetype at = headers.indexOf("content-length: ");
                // The header name with its colon and space is 16 characters. In "content-length:
                // 10\r" at offset 0 the return is at 18, so 18 - 0 - 16 = 2 digits are read.
                // Without the header the body counts as empty.
                const qint64 length = at < 0 ? 0 : headers.mid(at + 16, headers.indexOf('\r', at) - at - 16).toLongLong();
                if (m_pending.size() - split - 4 >= length) {
                    RawAnswer answer{m_pending.mid(9, 3).toInt(), headers, m_pending.mid(split + 4, length)};
                    // Head, blank line and body go together, so the buffer begins with the next
                    // status line, which the fixed offset 9 above relies on.
                    m_pending.remove(0, split + 4 + length);
                    return answer;
                }
            }
            // Runs the event loop so that the socket can take in data; a plain sleep would leave
            // readAll with nothing new.
            QTest::qWait(5);
        }
        return {};
    }

private:
    // Not owned: the socket has to outlive the reader.
    QTcpSocket &m_socket;
    // Bytes not yet handed out. One read may bring the end of one answer and the start of the
    // next, and the rest waits here for the next call.
    QByteArray m_pending;
};

// A client that sends one request and never reads: its small receive buffer
// fills at once, so the server's answer stalls.
class StalledClient
{
public:
    StalledClient(int port, const QByteArray &request)
    {
        // A bare descriptor, because a QTcpSocket would go on reading into its own buffer whenever
        // the event loop runs, and the answer would not stall.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The size is set before connecting, so the small window applies from the handshake on.
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        // Counts as connected only if the whole request was sent too. MSG_NOSIGNAL makes sending
        // to a closed peer return an error instead of raising SIGPIPE, which would end the test
        // process.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                      && ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }
    // Leaves -1 behind so that the moved-from object closes nothing. A growing vector moves its
    // elements, and without this each move would close a descriptor still in use.
    StalledClient(StalledClient &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_connected(other.m_connected)
    {
    }
    StalledClient(const StalledClient &) = delete;
    StalledClient &operator=(const StalledClient &) = delete;
    StalledClient &operator=(StalledClient &&) = delete;
    ~StalledClient()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool isConnected() const { return m_connected; }

private:
    int m_fd = -1;
    bool m_connected = false;
};

} // namespace

class ReaderLocalStaticServerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Serves a folder below m_dir, which is declared earlier and so is removed only after the
    // server is destroyed.
    std::unique_ptr<ReaderLocalStaticServer> m_server;
    QByteArray m_prefix;

private Q_SLOTS:
    void initTestCase()
    {
        // The served folder lies one level below m_dir, which leaves room for secret.txt beside
        // it: a real file, outside the root, that "../secret.txt" would reach.
        const QString root = m_dir.filePath(QStringLiteral("reader"));
        writeFile(root + QStringLiteral("/index.html"), "<html>page</html>");
        writeFile(root + QStringLiteral("/fonts/lxgw_wenkai.woff2"), QByteArray(200000, 'f'));
        writeFile(root + QStringLiteral("/kernel.js"), "let x = 1;");
        writeFile(root + QStringLiteral("/page.htm"), "old");
        writeFile(m_dir.filePath(QStringLiteral("secret.txt")), "secret");
        // The link's name is inside the served folder and its target outside, so looking at the
        // request path alone would not show that it leads out.
        QFile::link(m_dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/link.txt"));
        m_server = std::make_unique<ReaderLocalStaticServer>(root);
        // Before start the port is 0 and the URL shows it, but the secret of 32 hex digits is
        // already in place.
        QCOMPARE(m_server->port(), 0);
        const QRegularExpression index(QStringLiteral("^http://127\\.0\\.0\\.1:0/[0-9a-f]{32}/index\\.html$"));
        QVERIFY2(index.match(m_server->indexUrl().toString()).hasMatch(), qPrintable(m_server->indexUrl().toString()));
        // Both URLs still have port 0 and the same file name, so only the secrets can make them
        // differ.
        QVERIFY(ReaderLocalStaticServer(root).indexUrl() != m_server->indexUrl());
        QCoro::waitFor(m_server->start());
        QVERIFY(m_server->port() > 0);
        m_prefix = secretPrefix(*m_server);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("method");
        // Without the secret in front unless it starts with "!".
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray own; // null: the server's own host and port
        QTest::newRow("index") << QByteArray("GET") << QByteArray("/index.html") << own << 200
                               << QByteArray("text/html; charset=utf-8") << QByteArray("<html>page</html>");
        QTest::newRow("root is index") << QByteArray("GET") << QByteArray("/") << own << 200
                                       << QByteArray("text/html; charset=utf-8") << QByteArray("<html>page</html>");
        // HEAD has to carry the same type as GET, with an empty body.
        QTest::newRow("head") << QByteArray("HEAD") << QByteArray("/index.html") << own << 200
                              << QByteArray("text/html; charset=utf-8") << QByteArray();
        QTest::newRow("script") << QByteArray("GET") << QByteArray("/kernel.js") << own << 200
                                << QByteArray("application/javascript; charset=utf-8") << QByteArray("let x = 1;");
        // An extension without a type of its own is still served, as plain bytes.
        QTest::newRow("htm is not html") << QByteArray("GET") << QByteArray("/page.htm") << own << 200
                                         << QByteArray("application/octet-stream") << QByteArray("old");
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/index.html") << own << 405 << QByteArray()
                              << QByteArray();
        QTest::newRow("missing") << QByteArray("GET") << QByteArray("/nothing.js") << own << 404 << QByteArray()
                                 << QByteArray();
        // A folder inside the root counts as missing rather than forbidden. In this table 403 goes
        // with paths that lead out of the folder, a wrong host or a wrong secret.
        QTest::newRow("folder") << QByteArray("GET") << QByteArray("/fonts") << own << 404 << QByteArray()
                                << QByteArray();
        QTest::newRow("dot segments") << QByteArray("GET") << QByteArray("/../secret.txt") << own << 403
                                      << QByteArray() << QByteArray();
        // %2e is a dot and %2f a slash, so this decodes to "/../secret.txt". Checking for dot
        // segments before decoding would miss it.
        QTest::newRow("encoded dots and slash") << QByteArray("GET") << QByteArray("/%2e%2e%2fsecret.txt") << own
                                                << 403 << QByteArray() << QByteArray();
        QTest::newRow("link out of the folder") << QByteArray("GET") << QByteArray("/link.txt") << own << 403
                                                << QByteArray() << QByteArray();
        // %5c is a backslash, which is an ordinary name character on Linux, yet the expected
        // answer is 403 and not 404.
        QTest::newRow("backslash") << QByteArray("GET") << QByteArray("/..%5csecret.txt") << own << 403
                                   << QByteArray() << QByteArray();
        QTest::newRow("foreign host") << QByteArray("GET") << QByteArray("/index.html") << QByteArray("evil.example:80")
                                      << 403 << QByteArray() << QByteArray();
        // The name would usually reach the same machine, but the Host header has to hold the
        // numeric address.
        QTest::newRow("localhost name") << QByteArray("GET") << QByteArray("/index.html")
                                        << QByteArray("localhost") << 403 << QByteArray() << QByteArray();
        // The request ends right after the secret, without even a slash.
        QTest::newRow("secret alone is the index") << QByteArray("GET") << QByteArray("") << own << 200
                                                   << QByteArray("text/html; charset=utf-8") << QByteArray("<html>page</html>");
        QTest::newRow("no secret") << QByteArray("GET") << QByteArray("!/index.html") << own << 403 << QByteArray()
                                   << QByteArray();
        QTest::newRow("no secret, root") << QByteArray("GET") << QByteArray("!/") << own << 403 << QByteArray()
                                         << QByteArray();
        QTest::newRow("another secret") << QByteArray("GET") << QByteArray("!/0123456789abcdef0123456789abcdef/index.html")
                                        << own << 403 << QByteArray() << QByteArray();
        QTest::newRow("secret as a name prefix") << QByteArray("GET") << QByteArray("x/index.html") << own << 403
                                                 << QByteArray() << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The "!" is only a marker: "!/index.html" goes out as "/index.html". A target of
        // "x/index.html" sticks to the prefix and gives "/abcx/index.html" for a secret abc, so
        // the secret has to match a whole path segment.
        const QByteArray sent = target.startsWith('!') ? target.mid(1) : m_prefix + target;
        const RawAnswer answer = rawRequest(m_server->port(), method, sent, host);
        QCOMPARE(answer.status, status);
        // Rows that expect a refusal leave the type empty, which skips the type and caching checks
        // for them.
        if (!contentType.isEmpty()) {
            QVERIFY2(answer.headers.contains("content-type: " + contentType), answer.headers.constData());
            QVERIFY(answer.headers.contains("cache-control: no-cache"));
        }
        // Checked for refusals as well as for served files, since with this header a browser could
        // let pages of other origins read the answer.
        QVERIFY2(!answer.headers.contains("access-control-allow-origin"), "no cross-origin access");
        QCOMPARE(answer.body, body);
    }

    void streamsLargeFiles()
    {
        const RawAnswer answer = rawRequest(m_server->port(), "GET", m_prefix + "/fonts/lxgw_wenkai.woff2");
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.headers.contains("content-type: font/woff2"));
        // Comparing every byte shows a body cut short at any point, not just a wrong start.
        QCOMPARE(answer.body, QByteArray(200000, 'f'));
    }

    void keepsConnectionsAliveAndAnswersPipelinedRequests()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n";
        // Both requests leave in one write before any answer is read. Neither has a Connection
        // header, and HTTP/1.1 then keeps the connection open.
        socket.write("GET " + m_prefix + "/kernel.js HTTP/1.1\r\n" + host + "\r\nGET " + m_prefix + "/index.html HTTP/1.1\r\n"
                     + host + "\r\n");
        AnswerReader answers(socket);
        const RawAnswer first = answers.next(10000);
        QCOMPARE(first.body, QByteArray("let x = 1;"));
        QVERIFY(first.headers.contains("connection: keep-alive"));
        // Nothing in an answer names its request, so the order alone pairs them: the script first,
        // then the index.
        const RawAnswer second = answers.next(10000);
        QCOMPARE(second.body, QByteArray("<html>page</html>"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    void closeIsIdempotent()
    {
        // A server of its own, so closing it leaves the shared one running for other tests.
        ReaderLocalStaticServer server(m_dir.path());
        // Closing before the first start has to finish too, and must not prevent the start that
        // follows.
        QCoro::waitFor(server.close());
        QCoro::waitFor(server.start());
        const int port = server.port();
        QCoro::waitFor(server.start()); // already bound: same port
        QCOMPARE(server.port(), port);
        QCoro::waitFor(server.close());
        QCoro::waitFor(server.close());
        QCOMPARE(server.port(), 0);
        // Uses the port noted earlier, because port() is 0 again by now. A refused connection
        // comes back as status 0.
        QCOMPARE(rawRequest(port, "GET", "/").status, 0);
    }

    void cleanupTestCase() { QCoro::waitFor(m_server->close()); }
};

// The page's own requests are answered while other local connections sit idle,
// send their request a byte at a time, or ask for ranges past the end.
class ReaderLocalStaticServerHardeningTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ReaderLocalStaticServer> m_server;
    QByteArray m_prefix;

private Q_SLOTS:
    void initTestCase()
    {
        const QString root = m_dir.filePath(QStringLiteral("reader"));
        writeFile(root + QStringLiteral("/index.html"), "<html>page</html>");
        writeFile(root + QStringLiteral("/fonts/lxgw_wenkai.woff2"), alphabetBytes());
        // 4 << 20 is 4194304 bytes, far more than the receive buffer of a StalledClient holds.
        writeFile(root + QStringLiteral("/big.bin"), QByteArray(4 << 20, 'b'));
        m_server = std::make_unique<ReaderLocalStaticServer>(root);
        QCoro::waitFor(m_server->start());
        m_prefix = secretPrefix(*m_server);
    }

    // What the web view asks for on a connection of its own, answered within
    // `limitMs`.
    void expectThePageServed(int limitMs)
    {
        // This sits among the slots, but Qt Test runs only slots without parameters, so it is not
        // a test of its own.
        QTcpSocket page;
        page.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(page.waitForConnected(5000));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n";
        AnswerReader answers(page);
        page.write("GET " + m_prefix + "/index.html HTTP/1.1\r\n" + host + "\r\n");
        QCOMPARE(answers.next(limitMs).body, QByteArray("<html>page</html>"));
        // Sent on the same connection once the first answer is complete. The limit applies to each
        // answer, so the two together may take twice as long.
        page.write("GET " + m_prefix + "/fonts/lxgw_wenkai.woff2 HTTP/1.1\r\n" + host + "\r\n");
        QCOMPARE(answers.next(limitMs).body, alphabetBytes());
    }

    void answersWhileOtherConnectionsHog_data()
    {
        QTest::addColumn<int>("hogs");
        QTest::addColumn<bool>("drip");
        QTest::addColumn<bool>("hogsStayOpen");
        QTest::newRow("64 idle") << 64 << false << true;
        QTest::newRow("16 slow-drip") << 16 << true << true;
        QTest::newRow("64 slow-drip") << 64 << true << true;
        // More connections than the server's cap, so the hogs are not required to stay open and
        // their count is not compared.
        QTest::newRow("idle beyond the connection cap") << ReaderLocalStaticServer::kMaxConnections + 40 << false << false;
    }
    void answersWhileOtherConnectionsHog()
    {
        QFETCH(int, hogs);
        QFETCH(bool, drip);
        QFETCH(bool, hogsStayOpen);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < hogs; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            QVERIFY(socket->waitForConnected(5000));
            sockets.push_back(std::move(socket));
        }
        // A request head that never ends, one byte at a time.
        QTimer dripper;
        // The property is unset at the first tick, which sends the start of the head; later ticks
        // add one x each. The blank line that would end the head never comes.
        connect(&dripper, &QTimer::timeout, this, [&] {
            for (auto &socket : sockets) {
                socket->write(socket->property("sent").toBool() ? "x" : "GET /index.html HTTP/1.1\r\nX-Slow: ");
                socket->setProperty("sent", true);
            }
        });
        if (drip) {
            dripper.start(200);
        }
        // Long enough for about two ticks of the 200 ms timer. Dripping goes on during the page's
        // requests, since reading their answers runs the same event loop.
        QTest::qWait(500);

        expectThePageServed(20000);
        // A failed check in the helper returns from the helper only, so the test has to stop here
        // by itself.
        if (QTest::currentTestFailed()) {
            return;
        }

        // Answered while the others were still connected, not after they were given up on.
        int open = 0;
        for (auto &socket : sockets) {
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        if (hogsStayOpen) {
            QCOMPARE(open, hogs);
        }
    }

    // Connections that ask for a large file and never read what comes: with
    // the secret their answers stall, without it they are refused. The web
    // view's own requests get in at once either way, long before a stalled
    // answer's time runs out.
    void answersWhileOtherConnectionsStall_data()
    {
        QTest::addColumn<bool>("withSecret");
        QTest::newRow("200 stalled answers") << true;
        QTest::newRow("200 requests without the secret") << false;
    }
    void answersWhileOtherConnectionsStall()
    {
        QFETCH(bool, withSecret);
        // Without the secret the path is just "/big.bin", which the server refuses instead of
        // starting the large answer.
        const QByteArray request = "GET " + (withSecret ? m_prefix : QByteArray()) + "/big.bin HTTP/1.1\r\nHost: 127.0.0.1:"
                                   + QByteArray::number(m_server->port()) + "\r\n\r\n";
        std::vector<StalledClient> hogs;
        for (int i = 0; i < 200; ++i) {
            hogs.emplace_back(m_server->port(), request);
            QVERIFY(hogs.back().isConnected());
        }
        QTest::qWait(500);
        // Derived from the server's own constant, so the limit stays below the stall time if that
        // is changed.
        expectThePageServed(ReaderLocalStaticServer::kStallMs / 2);
    }

    void rangeRequests_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        // Both ends of a range are inclusive, so 0-9 is ten bytes. The last two columns give the
        // slice of the file expected as the body.
        QTest::newRow("start") << QByteArray("bytes=0-9") << 206 << QByteArray("bytes 0-9/200000") << 0 << 10;
        QTest::newRow("open end") << QByteArray("bytes=199990-") << 206 << QByteArray("bytes 199990-199999/200000")
                                  << 199990 << 10;
        // A suffix counts from the end: 200000 - 5 = 199995 is the first byte.
        QTest::newRow("suffix") << QByteArray("bytes=-5") << 206 << QByteArray("bytes 199995-199999/200000") << 199995 << 5;
        // The end is cut to the last byte, 199999, which leaves a single byte.
        QTest::newRow("end past the file") << QByteArray("bytes=199999-500000") << 206
                                           << QByteArray("bytes 199999-199999/200000") << 199999 << 1;
        // The last valid offset is 199999, so 200000 is already out of range. The answer gives
        // only the file's size and has no body.
        QTest::newRow("start at the end") << QByteArray("bytes=200000-") << 416 << QByteArray("bytes */200000") << 0 << 0;
        QTest::newRow("start beyond the end") << QByteArray("bytes=300000-300010") << 416 << QByteArray("bytes */200000")
                                              << 0 << 0;
        QTest::newRow("several ranges: the whole file") << QByteArray("bytes=0-1,5-6") << 200 << QByteArray() << 0
                                                       << 200000;
    }
    void rangeRequests()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, first);
        QFETCH(int, length);
        const RawAnswer answer =
            rawRequest(m_server->port(), "GET", m_prefix + "/fonts/lxgw_wenkai.woff2", {}, "Range: " + range + "\r\n");
        QCOMPARE(answer.status, status);
        if (!contentRange.isEmpty()) {
            QVERIFY2(answer.headers.contains("content-range: " + contentRange), answer.headers.constData());
        }
        QCOMPARE(answer.body, alphabetBytes().mid(first, length));
    }

    void oversizedHeadsAreRefused()
    {
        // The value alone is as long as the whole head may be, so the request line and the other
        // headers push it over the limit whatever the constant is.
        const RawAnswer answer = rawRequest(m_server->port(), "GET", m_prefix + "/index.html", {},
                                            "X-Big: " + QByteArray(ReaderLocalStaticServer::kMaxHeadBytes, 'b') + "\r\n");
        QCOMPARE(answer.status, 431);
    }

    void cleanupTestCase() { QCoro::waitFor(m_server->close()); }
};

WRENLY_TEST(ReaderLocalStaticServerTest)
WRENLY_TEST(ReaderLocalStaticServerHardeningTest)
#include "reader_local_static_server_test.moc"
