#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <utility>

namespace cloudtest {

// An HTTP/1.1 peer on 127.0.0.1 that answers any method (PROPFIND, MKCOL…)
// from a handler and records every request as it arrived on the wire: the
// raw request target, the headers as sent. Runs on the test's event loop.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        // The request target exactly as sent ("/b/a%20b.json?x=1").
        QByteArray target;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // The target without its query.
        QByteArray path() const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Drop the connection instead of answering.
        bool hangUp = false;

        static Response xml(const QByteArray &body, int status = 207);
    };

    using Handler = std::function<Response(const Request &)>;

    explicit ScriptedHttpServer(Handler handler = {});
    // An https peer with this certificate and key (PEM files).
    ScriptedHttpServer(const QString &certificateFile, const QString &keyFile, Handler handler);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QString baseUrl() const;
    quint16 port() const { return m_server->serverPort(); }

    QList<Request> requests;

private:
    void listen();
    void serve(class QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    Handler m_handler;
};

} // namespace cloudtest
