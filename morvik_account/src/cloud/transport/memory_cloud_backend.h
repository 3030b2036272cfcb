#pragma once

#include "cloud/engine/cloud_backend.h"

#include <QMap>

#include <functional>
#include <memory>

namespace morvik {

// A cloud drive in memory that several backends (several devices) share.
struct MemoryCloudDrive
{
    struct File
    {
        QByteArray bytes;
        QString etag;
        QDateTime modified;
    };
    // By absolute path ("/DaVerevo/books/a.json").
    QMap<QString, File> files;
    int nextEtag = 1;
};

// The backend contract over a MemoryCloudDrive, for tests: listings show
// direct children (sub-folders as entries, as on WebDAV), every upload gets a
// fresh etag, and `beforeCall` may throw to make a call fail.
class MemoryCloudBackend final : public CloudBackend
{
public:
    explicit MemoryCloudBackend(std::shared_ptr<MemoryCloudDrive> drive = std::make_shared<MemoryCloudDrive>());

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<QList<CloudFile>> listFiles(QString folder) override;
    QCoro::Task<QByteArray> downloadBytes(QString relativePath) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString relativePath) override;
    QCoro::Task<bool> testConnection() override;
    void beginPass() override { ++passes; }
    void dispose() override { m_disposed = true; }

    const std::shared_ptr<MemoryCloudDrive> &drive() const { return m_drive; }
    bool isDisposed() const { return m_disposed; }

    // Awaited with "list", "download" or "upload" and the path before each
    // call; it may hold the call back or throw to fail it.
    std::function<QCoro::Task<>(QString operation, QString path)> beforeCall;
    // Called after an upload stored its file.
    std::function<void(const QString &path)> afterUpload;
    bool reachable = true;
    int listCalls = 0;
    int downloadCalls = 0;
    int uploadCalls = 0;
    // Passes begun on this backend.
    int passes = 0;

private:
    QString absolute(const QString &relativePath) const;
    QCoro::Task<> check(QString operation, QString path);

    std::shared_ptr<MemoryCloudDrive> m_drive;
    QString m_workDir;
    bool m_initialised = false;
    bool m_disposed = false;
};

} // namespace morvik
