#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace wren {

// Serves the reader page's folder to the web view over HTTP on 127.0.0.1, on a
// port the system picks. GET and HEAD only; files are streamed, never read
// whole. The page of a book is untrusted, so the server answers only requests
// addressed to its own host and port (no DNS rebinding), sends no
// cross-origin header, and never serves anything outside its folder: ".."
// segments, encoded separators and symbolic links that lead out are refused.
class ReaderLocalStaticServer
{
public:
    explicit ReaderLocalStaticServer(QString rootDir);
    ~ReaderLocalStaticServer();
    ReaderLocalStaticServer(const ReaderLocalStaticServer &) = delete;
    ReaderLocalStaticServer &operator=(const ReaderLocalStaticServer &) = delete;

    // Binds once; a second call while bound does nothing. Throws
    // std::runtime_error when no port can be bound.
    QCoro::Task<> start();
    // Drops open connections; closing an unbound server does nothing.
    QCoro::Task<> close();

    int port() const { return m_port; }
    QUrl indexUrl() const;
    QString rootDir() const { return m_rootDir; }

    static QString mimeForPath(const QString &path);

private:
    void stop();

    QString m_rootDir;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace wren
