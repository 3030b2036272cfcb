#pragma once

#include "cloud/cloud_credential.h"
#include "cloud/transport/memory_cloud_backend.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace cloudtest {

// A real storage server the tests start on 127.0.0.1 with a free port and
// stop when the object goes. `credential(workable)` reaches it with the right
// or with a wrong password or secret.
class CloudPeer
{
public:
    virtual ~CloudPeer();

    virtual QString name() const = 0;
    virtual morvik::CloudCredential credential(bool workable = true) const = 0;
    // Where the server keeps its files (WebDAV peers), else empty.
    virtual QString dataDir() const { return {}; }

protected:
    // Starts `program` and waits until it accepts connections on `port`;
    // false (with `error` set) when it does not.
    bool launch(const QString &program, const QStringList &arguments, quint16 port, QString &error,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/wrenly-peer-XXXXXX")};
    QProcess m_process;
};

// Each returns nullptr and sets `skip` when the server program is not installed,
// and nullptr with `error` set when it is installed but would not start.
std::unique_ptr<CloudPeer> startRcloneWebDav(QString &skip, QString &error);
std::unique_ptr<CloudPeer> startApacheWebDav(QString &skip, QString &error);
std::unique_ptr<CloudPeer> startMotoS3(QString &skip, QString &error);

quint16 freePort();

// The real servers of a test class, started once for the class, and the
// backends that reach them. "memory" is the in-memory drive, always there.
class PeerSet
{
public:
    struct Connection
    {
        std::unique_ptr<morvik::CloudBackend> backend;
        morvik::CloudCredential credential;
    };

    // Starts every server that is installed; false with `error` when an
    // installed one does not come up.
    bool start(QString &error);
    void stop();
    // Why the named server cannot be used (not installed), or empty.
    QString skipReason(const QString &name) const;
    // A backend for the named peer, not yet initialised; `workable` false
    // gives it a wrong password or secret (or an unreachable memory drive).
    Connection connect(const QString &name, const std::shared_ptr<morvik::MemoryCloudDrive> &drive,
                       bool workable = true) const;

private:
    std::map<QString, std::unique_ptr<CloudPeer>> m_peers;
    std::map<QString, QString> m_unavailable;
};


} // namespace cloudtest
