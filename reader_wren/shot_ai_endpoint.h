#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

namespace wren {

// A chat-completions endpoint on 127.0.0.1 for the screenshots: it answers
// every request with the same event stream, a few pieces at a time, so the
// query sheet is shown with a real streamed answer.
class ShotAiEndpoint : public QTcpServer
{
    Q_OBJECT
public:
    explicit ShotAiEndpoint(QList<QByteArray> pieces, QObject *parent = nullptr);

    // The base URL to configure; empty when no port could be opened.
    QUrl baseUrl() const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QList<QByteArray> m_pieces;
};

} // namespace wren
