/*
 * Serves the files below one folder over HTTP on the loopback address, to requests that name the
 * expected host and carry a random secret as their first path segment. ReaderLocalStaticServer
 * runs a thread with a StaticFileService on it; the service accepts sockets and wraps each in a
 * StaticFileConnection, which reads a head, answers it and pumps the file out as the socket
 * drains. Sockets are used on that thread alone. start and stop cross over with blocking calls, so
 * the port is known when start ends and the connections are gone when stop returns.
 */
#include "reader_local_static_server.h"

#include "utils/path_guard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <optional>
#include <stdexcept>

namespace wren {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// Bytes queued in a socket before the next chunk of a file is read.
constexpr qint64 kHighWater = 128 * 1024;

// The path is filled in only together with status 200.
struct Resolved
{
    int status = 200;
    QString path;
};

// Maps a decoded URL path to a file below root. The root must already be absolute and clean,
// because it is compared with the cleaned target as text.
Resolved resolve(const QString &root, const QString &decodedPath)
{
    QString relative = decodedPath;
    while (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    if (relative.isEmpty()) {
        relative = QStringLiteral("index.html");
    }
    // Percent-decoding can produce both characters, from "%00" and "%5C". The backslash is a
    // separator on Windows, so it must not reach the path logic, which thinks in forward slashes.
    if (relative.contains(QChar(0)) || relative.contains(QLatin1Char('\\'))) {
        return {403, {}};
    }
    // cleanPath folds the dots before the check: "fonts/../index.html" ends as index.html in the
    // root, while "../x" ends outside it and gets 403 below.
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (target == root) {
        return {404, {}};
    }
    // Checked on the path as written and again with its links resolved.
    if (!morvik::PathGuard::isInside(root, target)) {
        return {403, {}};
    }
    // A folder gets 404 like a missing file; there are no listings.
    if (!QFileInfo(target).isFile()) {
        return {404, {}};
    }
    return {200, target};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

struct RequestHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    // A list rather than a map keeps repeated fields visible: answer refuses two Host fields, and
    // parseRange ignores two Range fields.
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case

    QList<QByteArray> values(const QByteArray &name) const
    {
        QList<QByteArray> found;
        for (const auto &[key, value] : fields) {
            if (key == name) {
                found.append(value);
            }
        }
        return found;
    }
};

std::optional<RequestHead> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    // Trimming takes off the carriage return that the split at line feeds leaves. Splitting at
    // single blanks keeps empty parts, so a doubled blank makes more than three parts and the
    // request is refused.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead request{requestLine.at(0), requestLine.at(1), requestLine.at(2), {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A field without a colon or without a name makes the whole head invalid, which
        // takeRequest answers with 400.
        if (colon <= 0) {
            return std::nullopt;
        }
        request.fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

// Both ends are inclusive, as in the Range header, so the length is last - first + 1.
struct ByteRange
{
    qint64 first = 0;
    qint64 last = 0;
};

enum class RangeAnswer { whole, part, unsatisfiable };

// One "bytes=" range of a file of `size` bytes. Several ranges, other units and
// malformed values are ignored and the whole file is sent, as HTTP allows.
RangeAnswer parseRange(const QList<QByteArray> &headers, qint64 size, ByteRange &range)
{
    if (headers.size() != 1 || !headers.first().startsWith("bytes=")) {
        return RangeAnswer::whole;
    }
    const QByteArray spec = headers.first().mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (spec.contains(',') || dash < 0) {
        return RangeAnswer::whole;
    }
    bool firstOk = false;
    bool lastOk = false;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    // The suffix form asks for the file's end: "bytes=-500" of 2000 bytes gives 1500 to 1999. A
    // suffix longer than the file starts at 0.
    if (firstText.isEmpty()) {
        const qint64 suffix = lastText.toLongLong(&lastOk);
        if (!lastOk || suffix < 0) {
            return RangeAnswer::whole;
        }
        if (suffix == 0 || size == 0) {
            return RangeAnswer::unsatisfiable;
        }
        range = {std::max<qint64>(0, size - suffix), size - 1};
        return RangeAnswer::part;
    }
    const qint64 first = firstText.toLongLong(&firstOk);
    // An open end, as in "bytes=500-", runs to the last byte. An end before the start is malformed
    // and not unsatisfiable, so it falls back to the whole file.
    const qint64 last = lastText.isEmpty() ? size - 1 : lastText.toLongLong(&lastOk);
    if (!firstOk || first < 0 || (!lastText.isEmpty() && (!lastOk || last < first))) {
        return RangeAnswer::whole;
    }
    // This also catches an empty file, where no start position exists. A last byte beyond the
    // file's end is no error and is cut to size - 1 below.
    if (first >= size) {
        return RangeAnswer::unsatisfiable;
    }
    range = {first, std::min(last, size - 1)};
    return RangeAnswer::part;
}

} // namespace

// Lives on the server's thread: owns the listener and every connection.
class StaticFileService : public QObject
{
public:
    // Runs on the thread that calls start. The listener is a child of the service, so moveToThread
    // takes it along.
    StaticFileService(QString root, const QByteArray &secret)
        : m_root(std::move(root))
        , m_prefix('/' + secret)
        , m_listener(new QTcpServer(this))
    {
        connect(m_listener, &QTcpServer::newConnection, this, &StaticFileService::accept);
    }

    int listen()
    {
        // Port 0 lets the system pick a free port. A real port is never 0, so 0 can stand for
        // failure in the result.
        if (!m_listener->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        // Set before the first connection can be handled, since newConnection reaches accept
        // through this same thread's event loop.
        m_expectedHost = "127.0.0.1:" + QByteArray::number(m_listener->serverPort());
        return m_listener->serverPort();
    }

    void shutdown()
    {
        m_listener->close();
        // A copy, because deleting a child changes the list children() refers to. Plain delete is
        // used since the event loop is told to quit right after, and must happen on this thread,
        // where the sockets live.
        const auto connections = children();
        for (QObject *child : connections) {
            if (child != m_listener) {
                delete child;
            }
        }
    }

    const QString &root() const { return m_root; }
    const QByteArray &expectedHost() const { return m_expectedHost; }

    // The target without the secret prefix ("/" for the prefix alone), or
    // nothing when it does not start with it.
    std::optional<QByteArray> unlock(const QByteArray &target) const
    {
        if (!target.startsWith(m_prefix)) {
            return std::nullopt;
        }
        const QByteArray rest = target.mid(m_prefix.size());
        if (rest.isEmpty() || rest.startsWith('?')) {
            return '/' + rest;
        }
        // The secret has to be a whole segment: with the prefix "/ab", "/ab/x.js" becomes "/x.js",
        // but "/abc" leaves "c" and is refused.
        if (!rest.startsWith('/')) {
            return std::nullopt;
        }
        return rest;
    }

private:
    void accept();

    QString m_root;
    QByteArray m_prefix;
    QTcpServer *m_listener;
    QByteArray m_expectedHost;
};

namespace {

// One client socket: reads request heads, answers them one after the other
// (keep-alive and pipelining), streams files in chunks as the socket drains.
class StaticFileConnection : public QObject
{
public:
    // Must be created on the server's thread, as accept does, because the timer member belongs to
    // the thread that constructs it. The service is the parent, which is how accept and shutdown
    // find the open connections.
    StaticFileConnection(QTcpSocket *socket, StaticFileService &service)
        : QObject(&service)
        , m_service(service)
        , m_socket(socket)
    {
        // The socket comes as a child of the listener; taking it over makes it end with this
        // connection.
        socket->setParent(this);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &StaticFileConnection::drop);
        connect(socket, &QTcpSocket::readyRead, this, &StaticFileConnection::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &StaticFileConnection::onBytesWritten);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        awaitRequest();
    }

    bool isWaitingForRequest() const { return !m_responding; }
    qint64 waitedMs() const { return m_waiting.elapsed(); }
    // A request with the secret came on this connection.
    bool isProven() const { return m_proven; }
    // How long the answer under way has sent nothing.
    qint64 stalledMs() const { return m_progress.elapsed(); }

    // Cuts the connection and throws away unsent data. The object is often inside one of its own
    // slots here, so deletion waits for the event loop; abort may also trigger deleteLater through
    // disconnected, and asking twice does no harm.
    void drop()
    {
        m_deadline.stop();
        m_socket->abort();
        deleteLater();
    }

private:
    void awaitRequest()
    {
        m_responding = false;
        m_waiting.start();
        // The deadline covers the whole head and is not restarted by arriving bytes, so a client
        // that trickles a head is dropped too. It also limits how long a kept-alive connection may
        // sit idle.
        m_deadline.start(ReaderLocalStaticServer::kHeadDeadlineMs);
    }

    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        // While an answer is under way, new bytes just wait in the buffer; pump comes back to them
        // when the answer is finished.
        if (!m_responding) {
            takeRequest();
        } else if (m_buffer.size() > ReaderLocalStaticServer::kMaxHeadBytes) {
            // A client that sends far ahead of the answers is not a browser.
            drop();
        }
    }

    void takeRequest()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > ReaderLocalStaticServer::kMaxHeadBytes) {
                answerEmpty(431, true);
            }
            return;
        }
        // The size has to be tested again here, because an oversized head can arrive complete in
        // one go and never meet the test above.
        if (end > ReaderLocalStaticServer::kMaxHeadBytes) {
            answerEmpty(431, true);
            return;
        }
        const QByteArray head = m_buffer.left(end);
        // The 4 is the blank line that ends the head. What follows it belongs to the next
        // pipelined request and stays in the buffer.
        m_buffer.remove(0, end + 4);
        m_responding = true;
        m_progress.start();
        // From here the same timer guards against a stalled answer instead of a late head.
        m_deadline.start(ReaderLocalStaticServer::kStallMs);
        const std::optional<RequestHead> request = parseHead(head);
        if (!request) {
            answerEmpty(400, true);
            return;
        }
        answer(*request);
    }

    void answer(const RequestHead &request)
    {
        // Bodies are never read, so a request that announces one ends the connection.
        const bool hasBody = !request.values("transfer-encoding").isEmpty()
                             || request.values("content-length").value(0, "0").trimmed() != "0";
        // Without HTTP/1.1 the connection closes after one answer, whatever its Connection field
        // says.
        const bool close = hasBody || request.version != "HTTP/1.1"
                           || request.values("connection").value(0).toLower() == "close";
        const QList<QByteArray> hosts = request.values("host");
        // The match is exact, port included, so even "localhost" with the right port gets 403. It
        // comes before the secret, so such a request does not mark the connection as proven.
        if (hosts.size() != 1 || hosts.first() != m_service.expectedHost()) {
            answerEmpty(403, close);
            return;
        }
        const std::optional<QByteArray> target = m_service.unlock(request.target);
        if (!target) {
            answerEmpty(403, true);
            return;
        }
        // Set before method and path are looked at, so a request that ends in 404 proves the
        // connection as well. It holds for the rest of the connection's life and makes it a later
        // choice in connectionToDrop.
        m_proven = true;
        const bool head = request.method == "HEAD";
        if (request.method != "GET" && !head) {
            answerEmpty(405, close);
            return;
        }
        // Unread body bytes would be parsed as the next request's head, so the connection has to
        // close.
        if (hasBody) {
            answerEmpty(400, true);
            return;
        }
        QByteArray path = *target;
        // The query is cut off before decoding, so an encoded "%3F" stays part of the file name.
        const qsizetype query = path.indexOf('?');
        if (query >= 0) {
            path.truncate(query);
        }
        const Resolved resolved = resolve(m_service.root(), QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
        if (resolved.status != 200) {
            answerEmpty(resolved.status, close);
            return;
        }
        auto file = std::make_unique<QFile>(resolved.path);
        if (!file->open(QIODevice::ReadOnly)) {
            answerEmpty(404, close);
            return;
        }
        const qint64 size = file->size();
        // Preset to the whole file, because parseRange writes the range only when it answers part.
        ByteRange range{0, size - 1};
        int status = 200;
        QByteArray extra = "Accept-Ranges: bytes\r\n";
        switch (parseRange(request.values("range"), size, range)) {
        case RangeAnswer::unsatisfiable:
            answerEmpty(416, close, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
            return;
        case RangeAnswer::part:
            status = 206;
            extra += "Content-Range: bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last)
                     + '/' + QByteArray::number(size) + "\r\n";
            break;
        case RangeAnswer::whole:
            break;
        }
        const qint64 length = size == 0 ? 0 : range.last - range.first + 1;
        extra += "Content-Type: " + ReaderLocalStaticServer::mimeForPath(resolved.path).toUtf8()
                 + "\r\nCache-Control: no-cache\r\n";
        // HEAD announces the same length as GET would but gets no file, so pump has nothing to
        // send but the head.
        writeHead(status, length, close, extra);
        if (!head && length > 0 && file->seek(range.first)) {
            m_file = std::move(file);
            m_remaining = length;
        } else if (!head && length > 0) {
            // The head with its promised length is already queued, so no error status can follow;
            // cutting the connection is the only way to show the failure.
            drop();
            return;
        }
        pump();
    }

    void answerEmpty(int status, bool close, const QByteArray &extra = {})
    {
        // takeRequest answers an oversized head before it has set this flag. Without it here,
        // later bytes would be parsed as a request and onBytesWritten would not finish the answer.
        m_responding = true;
        writeHead(status, 0, close, extra);
        pump();
    }

    void writeHead(int status, qint64 length, bool close, const QByteArray &extra)
    {
        m_closeAfter = close;
        // The extra lines are pasted in as they are, so each must bring its own line end.
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n" + extra
                        + "Content-Length: " + QByteArray::number(length) + "\r\nConnection: "
                        + (close ? "close" : "keep-alive") + "\r\n\r\n");
    }

    void onBytesWritten()
    {
        // Progress of any size restarts both clocks, so a slow client may take as long as it needs
        // for a large file while some bytes keep moving.
        if (m_responding) {
            m_progress.start();
            m_deadline.start(ReaderLocalStaticServer::kStallMs);
            pump();
        }
    }

    // Tops the socket up from the file; finishes the answer once all is sent.
    void pump()
    {
        // Reading stops at the high-water mark, so a connection holds less than 192 KiB of a file
        // however large it is. For a 200 KiB file the first call queues two chunks and leaves 72
        // KiB for later calls from onBytesWritten.
        while (m_file && m_remaining > 0 && m_socket->bytesToWrite() < kHighWater) {
            const QByteArray chunk = m_file->read(std::min(m_remaining, kChunkBytes));
            if (chunk.isEmpty()) {
                // The file shrank under us; the promised length can no longer be kept.
                drop();
                return;
            }
            m_socket->write(chunk);
            m_remaining -= chunk.size();
        }
        // The answer counts as finished only when the socket's queue is empty too; otherwise the
        // wait for the next head would begin while this answer is still going out.
        if (m_remaining > 0 || m_socket->bytesToWrite() > 0) {
            return;
        }
        m_file.reset();
        if (m_closeAfter) {
            m_deadline.stop();
            // This lets pending data go out first; the disconnected signal then deletes the
            // connection. m_responding stays true, so bytes that still come in are not taken as a
            // request.
            m_socket->disconnectFromHost();
            return;
        }
        awaitRequest();
        if (!m_buffer.isEmpty()) {
            // The next pipelined request; later, so a long pipeline never recurses.
            QTimer::singleShot(0, this, [self = QPointer(this)] {
                // By the time this runs, a readyRead may already have taken the buffered request
                // and begun its answer.
                if (self && !self->m_responding) {
                    self->takeRequest();
                }
            });
        }
    }

    StaticFileService &m_service;
    QTcpSocket *m_socket;
    QTimer m_deadline;
    QElapsedTimer m_waiting;
    QElapsedTimer m_progress;
    QByteArray m_buffer;
    std::unique_ptr<QFile> m_file;
    // Bytes of the body not yet read from the file; what is queued in the socket is no longer
    // counted.
    qint64 m_remaining = 0;
    bool m_responding = false;
    bool m_closeAfter = false;
    bool m_proven = false;
};

// The connection that makes room for a newcomer: one that never asked with
// the secret, waiting longest; else the answer stalled longest; else the
// connection idle longest.
StaticFileConnection *connectionToDrop(const QList<StaticFileConnection *> &open)
{
    // Pairs compare by class first and by time second: an unproven connection that waited 10 ms
    // ranks {2, 10} and goes before an answer stalled for 5000 ms at {1, 5000}. On a tie the
    // earlier one in the list is chosen.
    const auto rank = [](const StaticFileConnection *connection) {
        if (!connection->isProven()) {
            return std::pair{2, connection->waitedMs()};
        }
        if (!connection->isWaitingForRequest()) {
            return std::pair{1, connection->stalledMs()};
        }
        return std::pair{0, connection->waitedMs()};
    };
    StaticFileConnection *chosen = nullptr;
    for (StaticFileConnection *connection : open) {
        if (!chosen || rank(connection) > rank(chosen)) {
            chosen = connection;
        }
    }
    return chosen;
}

} // namespace

void StaticFileService::accept()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        QList<StaticFileConnection *> open;
        for (QObject *child : children()) {
            // StaticFileConnection has no Q_OBJECT macro, which qobject_cast would need. The cast
            // also sorts out the listener, the service's other kind of child.
            if (auto *connection = dynamic_cast<StaticFileConnection *>(child)) {
                open.append(connection);
            }
        }
        if (open.size() >= ReaderLocalStaticServer::kMaxConnections) {
            StaticFileConnection *dropped = connectionToDrop(open);
            // The deletion in drop comes later. Without a parent the connection leaves children()
            // at once and is not counted again for the next socket in this loop.
            dropped->setParent(nullptr);
            dropped->drop();
        }
        // Not a leak: the service becomes the parent and owns the connection.
        new StaticFileConnection(socket, *this);
    }
}

ReaderLocalStaticServer::ReaderLocalStaticServer(QString rootDir)
    : m_rootDir(QDir::cleanPath(QDir(rootDir).absolutePath()))
{
    // Four 32-bit words give 16 random bytes, written as 32 hex digits that need no escaping in a
    // URL. The secret stays the same across stop and start of one object.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_secret = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

ReaderLocalStaticServer::~ReaderLocalStaticServer()
{
    stop();
}

QString ReaderLocalStaticServer::mimeForPath(const QString &path)
{
    static const QHash<QString, QString> types{
        {QStringLiteral(".html"), QStringLiteral("text/html; charset=utf-8")},
        {QStringLiteral(".js"), QStringLiteral("application/javascript; charset=utf-8")},
        {QStringLiteral(".css"), QStringLiteral("text/css; charset=utf-8")},
        {QStringLiteral(".svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral(".png"), QStringLiteral("image/png")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".webp"), QStringLiteral("image/webp")},
        {QStringLiteral(".gif"), QStringLiteral("image/gif")},
        {QStringLiteral(".woff2"), QStringLiteral("font/woff2")},
        {QStringLiteral(".woff"), QStringLiteral("font/woff")},
        {QStringLiteral(".ttf"), QStringLiteral("font/ttf")},
        {QStringLiteral(".otf"), QStringLiteral("font/otf")},
    };
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder name: "a.b/readme" has no extension and gets
    // the general type.
    if (dot < 0 || dot < slash) {
        return QStringLiteral("application/octet-stream");
    }
    return types.value(path.mid(dot).toLower(), QStringLiteral("application/octet-stream"));
}

QUrl ReaderLocalStaticServer::indexUrl() const
{
    // Usable only between start and stop, since the port is 0 otherwise.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/index.html").arg(m_port).arg(QString::fromLatin1(m_secret)));
}

QString ReaderLocalStaticServer::withoutSecret(QString text) const
{
    return text.replace(QString::fromLatin1(m_secret), QStringLiteral("…"));
}

QCoro::Task<> ReaderLocalStaticServer::start()
{
    // A second call while the server runs changes nothing.
    if (m_thread) {
        co_return;
    }
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("ReaderStaticServer"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto *service = new StaticFileService(m_rootDir, m_secret);
    service->moveToThread(thread.get());
    thread->start();
    int port = 0;
    // The call waits until listen has returned, so the reference to the local port stays valid.
    // Called from the server's own thread it would block forever.
    QMetaObject::invokeMethod(service, [service, &port] { port = service->listen(); }, Qt::BlockingQueuedConnection);
    if (port <= 0) {
        // The service may be deleted from here only after its thread has ended, hence quit and
        // wait first. The members are still unset, so a failed start can be tried again.
        thread->quit();
        thread->wait();
        delete service;
        throw std::runtime_error("阅读页服务无法启动：没有可用的本地端口");
    }
    m_thread = std::move(thread);
    m_service = service;
    m_port = port;
}

QCoro::Task<> ReaderLocalStaticServer::close()
{
    stop();
    co_return;
}

void ReaderLocalStaticServer::stop()
{
    if (!m_thread) {
        return;
    }
    // The order matters: connections are closed on their own thread while its event loop still
    // runs, then the thread ends, and only then are the service and the thread object deleted. A
    // repeated call, as from the destructor after close, returns at the test above.
    QMetaObject::invokeMethod(m_service, [service = m_service] { service->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_service;
    m_service = nullptr;
    m_thread.reset();
    m_port = 0;
}

} // namespace wren
