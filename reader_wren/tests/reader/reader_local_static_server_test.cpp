#include "test_registry.h"

#include "features/reader/reader_local_static_server.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace wren;

namespace {

struct RawAnswer
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// Sends the request text exactly as written: the paths under test are ones a
// well-behaved client would normalise away.
RawAnswer rawRequest(int port, const QByteArray &method, const QByteArray &target, const QByteArray &host = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    const QByteArray hostHeader = host.isNull() ? "127.0.0.1:" + QByteArray::number(port) : host;
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()) {
            break;
        }
    }
    RawAnswer answer;
    const qsizetype split = reply.indexOf("\r\n\r\n");
    answer.headers = reply.left(split).toLower();
    answer.body = split < 0 ? QByteArray() : reply.mid(split + 4);
    answer.status = reply.mid(9, 3).toInt();
    return answer;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

class ReaderLocalStaticServerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ReaderLocalStaticServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString root = m_dir.filePath(QStringLiteral("reader"));
        writeFile(root + QStringLiteral("/index.html"), "<html>page</html>");
        writeFile(root + QStringLiteral("/fonts/lxgw_wenkai.woff2"), QByteArray(200000, 'f'));
        writeFile(root + QStringLiteral("/kernel.js"), "let x = 1;");
        writeFile(root + QStringLiteral("/page.htm"), "old");
        writeFile(m_dir.filePath(QStringLiteral("secret.txt")), "secret");
        QFile::link(m_dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/link.txt"));
        m_server = std::make_unique<ReaderLocalStaticServer>(root);
        QCOMPARE(m_server->port(), 0);
        QCOMPARE(m_server->indexUrl(), QUrl(QStringLiteral("http://127.0.0.1:0/index.html")));
        QCoro::waitFor(m_server->start());
        QVERIFY(m_server->port() > 0);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("method");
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
        QTest::newRow("head") << QByteArray("HEAD") << QByteArray("/index.html") << own << 200
                              << QByteArray("text/html; charset=utf-8") << QByteArray();
        QTest::newRow("script") << QByteArray("GET") << QByteArray("/kernel.js") << own << 200
                                << QByteArray("application/javascript; charset=utf-8") << QByteArray("let x = 1;");
        QTest::newRow("htm is not html") << QByteArray("GET") << QByteArray("/page.htm") << own << 200
                                         << QByteArray("application/octet-stream") << QByteArray("old");
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/index.html") << own << 405 << QByteArray()
                              << QByteArray();
        QTest::newRow("missing") << QByteArray("GET") << QByteArray("/nothing.js") << own << 404 << QByteArray()
                                 << QByteArray();
        QTest::newRow("folder") << QByteArray("GET") << QByteArray("/fonts") << own << 404 << QByteArray()
                                << QByteArray();
        QTest::newRow("dot segments") << QByteArray("GET") << QByteArray("/../secret.txt") << own << 403
                                      << QByteArray() << QByteArray();
        QTest::newRow("encoded dots and slash") << QByteArray("GET") << QByteArray("/%2e%2e%2fsecret.txt") << own
                                                << 403 << QByteArray() << QByteArray();
        QTest::newRow("link out of the folder") << QByteArray("GET") << QByteArray("/link.txt") << own << 403
                                                << QByteArray() << QByteArray();
        QTest::newRow("backslash") << QByteArray("GET") << QByteArray("/..%5csecret.txt") << own << 403
                                   << QByteArray() << QByteArray();
        QTest::newRow("foreign host") << QByteArray("GET") << QByteArray("/index.html") << QByteArray("evil.example:80")
                                      << 403 << QByteArray() << QByteArray();
        QTest::newRow("localhost name") << QByteArray("GET") << QByteArray("/index.html")
                                        << QByteArray("localhost") << 403 << QByteArray() << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const RawAnswer answer = rawRequest(m_server->port(), method, target, host);
        QCOMPARE(answer.status, status);
        if (!contentType.isEmpty()) {
            QVERIFY2(answer.headers.contains("content-type: " + contentType), answer.headers.constData());
            QVERIFY(answer.headers.contains("cache-control: no-cache"));
        }
        QVERIFY2(!answer.headers.contains("access-control-allow-origin"), "no cross-origin access");
        QCOMPARE(answer.body, body);
    }

    void streamsLargeFiles()
    {
        const RawAnswer answer = rawRequest(m_server->port(), "GET", "/fonts/lxgw_wenkai.woff2");
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.headers.contains("content-type: font/woff2"));
        QCOMPARE(answer.body, QByteArray(200000, 'f'));
    }

    void closeIsIdempotent()
    {
        ReaderLocalStaticServer server(m_dir.path());
        QCoro::waitFor(server.close());
        QCoro::waitFor(server.start());
        const int port = server.port();
        QCoro::waitFor(server.start()); // already bound: same port
        QCOMPARE(server.port(), port);
        QCoro::waitFor(server.close());
        QCoro::waitFor(server.close());
        QCOMPARE(server.port(), 0);
        QCOMPARE(rawRequest(port, "GET", "/").status, 0);
    }

    void cleanupTestCase() { QCoro::waitFor(m_server->close()); }
};

WRENLY_TEST(ReaderLocalStaticServerTest)
#include "reader_local_static_server_test.moc"
