#include "single_instance.h"

#include "hand_off_frame.h"
#include "log/unified_log.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace wren::runner {

namespace {
const QString kTag = QStringLiteral("Runner");
constexpr int kConnectTimeoutMs = 1000;
constexpr int kAckTimeoutMs = 3000;
constexpr char kAck = '\x06';
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // The runtime folder belongs to the user alone (mode 0700), so no other user
    // can put a socket in our place and read the links we hand over.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/wrenly-instance.sock");
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("instance lock timed out"));
    }
    if (forwardTo(arguments)) {
        return Role::Secondary;
    }
    listen();
    return Role::Primary;
}

bool SingleInstance::forwardTo(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    socket.write(HandOffFrame::encode(arguments));
    socket.flush();
    // The running instance confirms; without the confirmation it may be hung,
    // and this launch takes over instead of dropping the link.
    if (!socket.waitForReadyRead(kAckTimeoutMs)) {
        return false;
    }
    return socket.read(1) == QByteArray(1, kAck);
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed instance: nobody answered on it above.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("single-instance socket unavailable: ")
                                           + m_server->errorString());
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const HandOffFrame::Read frame = HandOffFrame::read(socket->peek(HandOffFrame::kMaxFrameBytes));
            if (frame.status == HandOffFrame::Read::Status::incomplete) {
                return;
            }
            if (frame.status == HandOffFrame::Read::Status::invalid) {
                socket->abort();
                return;
            }
            socket->read(frame.length);
            socket->write(QByteArray(1, kAck));
            socket->flush();
            morvik::UnifiedLog::info(kTag, QStringLiteral("arguments from a second launch: %1").arg(frame.arguments.size()));
            Q_EMIT argumentsReceived(frame.arguments);
        });
    }
}

} // namespace wren::runner
