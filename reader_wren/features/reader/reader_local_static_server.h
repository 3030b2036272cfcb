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
// streamed, never read whole. Any local account can reach a loopback port, so
// every path starts with a secret made for this server (indexUrl holds it, and
// the page's relative addresses keep it); a request without it is answered
// 403. The page of a book is untrusted, so the server answers only requests
// addressed to its own host and port (no DNS rebinding), sends no cross-origin
// header, and never serves anything outside its folder: ".." segments, encoded
// separators and symbolic links that lead out are refused.
//
// Connections are served without blocking on their own thread, so idle or
// slow sockets hold no worker: a request head must arrive whole within
// kHeadDeadlineMs and an answer that takes nothing for kStallMs is dropped.
// Every client shares the loopback address, so the bound of kMaxConnections
// is one for all: a newcomer beyond it always gets in, and the connection
// that makes room is, in this order, one that never asked with the secret,
// the answer stalled longest, the connection idle longest. The web view's
// own connections read what they ask for and so are the last to go.
class ReaderLocalStaticServer
{
public:
    static constexpr int kMaxConnections = 128;
    static constexpr int kHeadDeadlineMs = 10000;
    static constexpr int kStallMs = 10000;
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
    // "http://127.0.0.1:<port>/<secret>/index.html".
    QUrl indexUrl() const;
    // `text` with the secret written as "…": what the page reports names its
    // addresses, and those go to the log.
    QString withoutSecret(QString text) const;
    QString rootDir() const { return m_rootDir; }

    static QString mimeForPath(const QString &path);

private:
    void stop();

    QString m_rootDir;
    // 32 hexadecimal digits from the system's random source.
    QByteArray m_secret;
    std::unique_ptr<QThread> m_thread;
    StaticFileService *m_service = nullptr;
    int m_port = 0;
};

} // namespace wren
