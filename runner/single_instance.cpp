#include "single_instance.h"

#include "hand_off_frame.h"
#include "log/unified_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <limits>

namespace wren::runner {

namespace {
const QString kSingleInstanceLogTag = QStringLiteral("Runner");
constexpr int kConnectTimeoutMs = 1000;
constexpr int kAckTimeoutMs = 3000;
constexpr int kRetryPauseMs = 200;
constexpr char kAck = '\x06';
constexpr char kRefusal = '\x15';
} // namespace

SingleInstance::SingleInstance(QString socketPath, std::chrono::milliseconds handOffLimit, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_handOffLimit(handOffLimit)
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

void SingleInstance::guardDataFolder(const QString &folder)
{
    m_dataLock = std::make_unique<DataFolderLock>(folder);
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    const QByteArray frame = HandOffFrame::encode(arguments);
    const QDeadlineTimer deadline(m_handOffLimit);
    while (true) {
        // Who takes the arguments when this launch cannot be the instance.
        QString runningSocket = m_socketPath;
        auto lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
        // The lock is held for as long as its process lives, so only a dead
        // owner makes it stale, never its age.
        lock->setStaleLockTime(std::numeric_limits<int>::max());
        if (lock->tryLock(0)) {
            const DataFolderLock::State data = m_dataLock ? m_dataLock->acquire() : DataFolderLock::State::Held;
            if (data == DataFolderLock::State::Unavailable) {
                morvik::UnifiedLog::warn(kSingleInstanceLogTag, QStringLiteral("data folder lock unavailable"));
                return Role::DataFolderUnusable;
            }
            if (data == DataFolderLock::State::Held) {
                m_lock = std::move(lock);
                listen();
                if (m_dataLock && isListening()) {
                    m_dataLock->recordSocket(m_socketPath);
                }
                return Role::Primary;
            }
            // The instance on this data was started with another runtime folder.
            lock.reset();
            runningSocket = m_dataLock->holderSocket();
        } else if (lock->error() != QLockFile::LockFailedError) {
            // Without the lock nothing tells whether another instance works
            // on the same data: not starting is the safe answer.
            morvik::UnifiedLog::warn(kSingleInstanceLogTag, QStringLiteral("instance lock unavailable: error %1").arg(int(lock->error())));
            return Role::Unavailable;
        }
        if (frame.size() > HandOffFrame::kMaxFrameBytes) {
            return Role::Refused;
        }
        // The holder records its socket once it listens; until then there is no one to ask.
        switch (runningSocket.isEmpty() ? HandOff::NoAnswer : forwardTo(runningSocket, frame)) {
        case HandOff::Taken:
            return Role::Secondary;
        case HandOff::Refused:
            return Role::Refused;
        case HandOff::NoAnswer:
            break;
        }
        if (deadline.hasExpired()) {
            morvik::UnifiedLog::warn(kSingleInstanceLogTag, QStringLiteral("the running instance did not take the arguments"));
            return Role::Unavailable;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

SingleInstance::HandOff SingleInstance::forwardTo(const QString &socketPath, const QByteArray &frame)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return HandOff::NoAnswer;
    }
    socket.write(frame);
    socket.flush();
    if (!socket.waitForReadyRead(kAckTimeoutMs)) {
        return HandOff::NoAnswer;
    }
    const QByteArray answer = socket.read(1);
    if (answer == QByteArray(1, kAck)) {
        return HandOff::Taken;
    }
    return answer == QByteArray(1, kRefusal) ? HandOff::Refused : HandOff::NoAnswer;
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // This process holds the lock, so a socket file here was left by an
    // instance that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        morvik::UnifiedLog::warn(kSingleInstanceLogTag, QStringLiteral("single-instance socket unavailable: ")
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
        const auto refuse = [this, socket] {
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            socket->write(QByteArray(1, kRefusal));
            socket->flush();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, refuse] {
            const HandOffFrame::Read frame = HandOffFrame::read(socket->peek(HandOffFrame::kMaxFrameBytes));
            if (frame.status == HandOffFrame::Read::Status::incomplete) {
                return;
            }
            if (frame.status == HandOffFrame::Read::Status::invalid) {
                refuse();
                return;
            }
            socket->read(frame.length);
            socket->write(QByteArray(1, kAck));
            socket->flush();
            morvik::UnifiedLog::info(kSingleInstanceLogTag, QStringLiteral("arguments from a second launch: %1").arg(frame.arguments.size()));
            Q_EMIT argumentsReceived(frame.arguments);
        });
    }
}

} // namespace wren::runner
