#pragma once

#include "cloud/cloud_credential.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace morvik {

// One entry of a remote folder listing.
struct CloudFile
{
    // The file name without any folder part.
    QString name;
    std::optional<QDateTime> modified;
    // Changes whenever the content changes; the value an upload returns equals
    // the value a later listing reports for the same file.
    std::optional<QString> etag;
};

// The transport to one cloud drive for one credential and one work folder.
// Paths are relative to the work folder. Failures are exceptions; a failure
// caused by rate limiting carries the 429/503 status (see isRateLimitError).
class CloudBackend
{
public:
    virtual ~CloudBackend() = default;

    // Must finish before any other call. `workDir` is absolute ("/DaVerevo").
    virtual QCoro::Task<> init(CloudCredential credential, QString workDir) = 0;
    // The entries of a folder ("books"); a folder that does not exist is empty.
    virtual QCoro::Task<QList<CloudFile>> listFiles(QString folder) = 0;
    virtual QCoro::Task<QByteArray> downloadBytes(QString relativePath) = 0;
    // downloadBytes for large files, telling `progress` how much arrived
    // (total -1 while unknown); a transport that cannot tell just downloads.
    using Progress = std::function<void(qint64 received, qint64 total)>;
    virtual QCoro::Task<QByteArray> downloadFile(QString relativePath, Progress progress)
    {
        Q_UNUSED(progress);
        return downloadBytes(std::move(relativePath));
    }
    // Creates missing folders, replaces an existing file; the stored file's
    // etag, or nullopt when the server gives none.
    virtual QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString relativePath) = 0;
    // A sync pass begins: what the backend learnt of the drive's folders during
    // the last one may be out of date (a folder removed from another device).
    virtual void beginPass() {}
    // A round trip with a small probe file; never throws.
    virtual QCoro::Task<bool> testConnection() = 0;
    // Releases the connection; the backend is not used afterwards.
    virtual void dispose() = 0;
};

} // namespace morvik
