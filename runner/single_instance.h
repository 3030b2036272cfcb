#pragma once

#include "data_folder_lock.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace wren::runner {

// One running Wrenly per user and data folder. The first launch takes a lock
// file beside the socket and, with a data folder given, the lock inside that
// folder, holds both for the life of the process, then listens on a local
// socket in the user's private runtime folder; a later launch finds either
// lock taken and hands its arguments to the running one (through the socket
// the data folder's holder recorded, when that one lives in another runtime
// folder). A launch never starts a second full instance while a lock is held:
// when the running instance does not answer, or refuses the hand-off, this
// launch ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        // This process is the one instance.
        Primary,
        // The running instance took the arguments.
        Secondary,
        // The arguments are more than a hand-off carries; nothing was sent.
        Refused,
        // Another instance holds the lock but did not take the arguments in time.
        Unavailable,
        // The data folder's lock cannot be taken (the folder cannot be made or written).
        DataFolderUnusable,
    };

    // `socketPath` is a full path; defaultSocketPath() in production. A later
    // launch keeps trying to reach a running instance for `handOffLimit` (it
    // may be starting up and not listen yet).
    explicit SingleInstance(QString socketPath, std::chrono::milliseconds handOffLimit = std::chrono::seconds(8),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Also holds the data folder `folder` (see DataFolderLock); call before claim().
    void guardDataFolder(const QString &folder);

    // Becomes the primary instance or hands `arguments` to the running one.
    // Blocks for at most the hand-off limit and a few seconds more; call
    // before the event loop runs.
    Role claim(const QStringList &arguments);

    bool isListening() const;

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    enum class HandOff { Taken, Refused, NoAnswer };

    HandOff forwardTo(const QString &socketPath, const QByteArray &frame);
    void listen();
    void onNewConnection();

    QString m_socketPath;
    std::chrono::milliseconds m_handOffLimit;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<DataFolderLock> m_dataLock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace wren::runner
