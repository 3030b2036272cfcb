#include "reader_local_static_server.h"

#include "utils/path_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace wren {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

struct Resolved
{
    int status = 200;
    QString path;
};

Resolved resolve(const QString &root, const std::string &decodedPath)
{
    QString relative = QString::fromUtf8(decodedPath);
    while (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    if (relative.isEmpty()) {
        relative = QStringLiteral("index.html");
    }
    if (relative.contains(QChar(0)) || relative.contains(QLatin1Char('\\'))) {
        return {403, {}};
    }
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (target == root) {
        return {404, {}};
    }
    // Checked on the path as written and again with its links resolved.
    if (!morvik::PathGuard::isInside(root, target)) {
        return {403, {}};
    }
    if (!QFileInfo(target).isFile()) {
        return {404, {}};
    }
    return {200, target};
}

} // namespace

ReaderLocalStaticServer::ReaderLocalStaticServer(QString rootDir)
    : m_rootDir(QDir::cleanPath(QDir(rootDir).absolutePath()))
{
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
    if (dot < 0 || dot < slash) {
        return QStringLiteral("application/octet-stream");
    }
    return types.value(path.mid(dot).toLower(), QStringLiteral("application/octet-stream"));
}

QUrl ReaderLocalStaticServer::indexUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(m_port));
}

QCoro::Task<> ReaderLocalStaticServer::start()
{
    if (m_server) {
        co_return;
    }
    auto server = std::make_unique<httplib::Server>();
    const QString root = m_rootDir;
    int *port = &m_port;

    server->set_pre_routing_handler([port](const httplib::Request &request, httplib::Response &response) {
        const std::string expected = "127.0.0.1:" + std::to_string(*port);
        if (request.get_header_value("Host") != expected) {
            response.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // HEAD requests reach this handler too; the library then sends no body.
    server->Get(".*", [root](const httplib::Request &request, httplib::Response &response) {
        const Resolved resolved = resolve(root, request.path);
        if (resolved.status != 200) {
            response.status = resolved.status;
            return;
        }
        const QByteArray nativePath = QFile::encodeName(resolved.path);
        auto file = std::make_shared<std::ifstream>(nativePath.constData(), std::ios::binary);
        if (!*file) {
            response.status = 404;
            return;
        }
        const auto size = size_t(QFileInfo(resolved.path).size());
        response.set_header("Cache-Control", "no-cache");
        response.set_content_provider(size, ReaderLocalStaticServer::mimeForPath(resolved.path).toStdString(),
                                      [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                          std::vector<char> buffer(std::min(length, kChunkBytes));
                                          file->seekg(std::streamoff(offset));
                                          file->read(buffer.data(), std::streamsize(buffer.size()));
                                          const auto got = size_t(file->gcount());
                                          return got > 0 && sink.write(buffer.data(), got);
                                      });
    });
    server->set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        response.status = 500;
    });

    const int bound = server->bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        throw std::runtime_error("阅读页服务无法启动：没有可用的本地端口");
    }
    m_port = bound;
    m_server = std::move(server);
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so a close right after
    // start would leave the thread listening forever.
    for (int waited = 0; !m_server->is_running() && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    co_return;
}

QCoro::Task<> ReaderLocalStaticServer::close()
{
    stop();
    co_return;
}

void ReaderLocalStaticServer::stop()
{
    if (!m_server) {
        return;
    }
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
    m_port = 0;
}

} // namespace wren
