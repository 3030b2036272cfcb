/*
 * Replays a fixed list of text pieces as a server-sent event stream to each client that connects
 * over loopback. The first bytes of a connection trigger the response head and set one timer per
 * piece, followed by a closing event and a disconnect.
 */
#include "shot_ai_endpoint.h"

#include "utils/ordered_json.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace wren {

ShotAiEndpoint::ShotAiEndpoint(QList<QByteArray> pieces, QObject *parent)
    : QTcpServer(parent)
    , m_pieces(std::move(pieces))
{
    // No port is given, so the system picks a free one; baseUrl() reads it back.
    listen(QHostAddress::LocalHost);
}

QUrl ShotAiEndpoint::baseUrl() const
{
    return isListening() ? QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(serverPort())) : QUrl();
}

void ShotAiEndpoint::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request is read once its head has arrived; its body does not matter here.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // readyRead can fire again for the rest of a request. The flag on the socket keeps it to
        // one answer per connection.
        if (!socket->property("answered").toBool()) {
            socket->setProperty("answered", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < m_pieces.size(); ++i) {
                morvik::OrderedJson event = morvik::OrderedJson::object();
                event["choices"] = morvik::OrderedJson::array({{{"delta", {{"content", m_pieces[i].toStdString()}}}}});
                const QByteArray line = "data: " + morvik::dumpJson(event) + "\n\n";
                QPointer<QTcpSocket> target(socket);
                // Pieces leave 25 ms apart: with seven of them at 25 to 175 ms, and the end marker
                // at 200 ms. The client may hang up before that, hence the guarded pointer.
                QTimer::singleShot(25 * (i + 1), this, [target, line] {
                    if (target) {
                        target->write(line);
                    }
                });
            }
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(25 * (m_pieces.size() + 1), this, [target] {
                if (target) {
                    target->write("data: [DONE]\n\n");
                    target->disconnectFromHost();
                }
            });
        }
        socket->readAll();
    });
}

} // namespace wren
