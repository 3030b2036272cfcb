#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <memory>

namespace wren::runner {

// One running Wrenly per user. The first launch listens on a local socket in the
// user's private runtime folder; a later launch hands its arguments to it and
// ends. A lock file makes two simultaneous first launches agree on one owner.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { Primary, Secondary };

    // `socketPath` is a full path; defaultSocketPath() in production.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Becomes the primary instance, or forwards `arguments` to the running one
    // and answers Secondary. Blocks for at most a few seconds; call before the
    // event loop runs.
    Role claim(const QStringList &arguments);

    bool isListening() const;

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    bool forwardTo(const QStringList &arguments);
    void listen();
    void onNewConnection();

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace wren::runner
