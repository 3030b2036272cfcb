#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

class QThread;

namespace wren {

class StaticFileService;

// Serves the reader page's folder to the web view over HTTP on 127.0.0.1, on a
// port the system picks. GET and HEAD only (with single byte ranges); files are
// streamed, never read whole. The page of a book is untrusted, so the server
// answers only requests addressed to its own host and port (no DNS rebinding),
// sends no cross-origin header, and never serves anything outside its folder:
// ".." segments, encoded separators and symbolic links that lead out are
// refused.
//
// Connections are served without blocking on their own thread, so idle or
// slow sockets hold no worker: a request head must arrive whole within
// kHeadDeadlineMs, a reader that takes nothing for kStallMs is dropped, and
// beyond kMaxConnections the connection that has waited longest for a request
// makes room.
class ReaderLocalStaticServer
{
public:
    static constexpr int kMaxConnections = 128;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kStallMs = 30000;
    static constexpr int kMaxHeadBytes = 16 * 1024;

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
    std::unique_ptr<QThread> m_thread;
    StaticFileService *m_service = nullptr;
    int m_port = 0;
};

} // namespace wren
