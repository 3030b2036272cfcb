#pragma once

#include "cloud/engine/cloud_backend.h"
#include "network/http_client.h"

#include <QSet>

#include <memory>

namespace morvik {

class Clock;

// The cloud drive as a WebDAV server with HTTP Basic authentication: listings
// by PROPFIND, folders by MKCOL, files by PUT, GET and DELETE. Statuses below
// 500 are answers this class reads itself; 5xx, time-outs and broken
// connections fail the request and are tried again (three attempts at most).
class WebDavBackend final : public CloudBackend
{
public:
    explicit WebDavBackend(Clock *clock = nullptr);
    ~WebDavBackend() override;

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<QList<CloudFile>> listFiles(QString folder) override;
    QCoro::Task<QByteArray> downloadBytes(QString relativePath) override;
    QCoro::Task<QByteArray> downloadFile(QString relativePath, Progress progress) override;
    // Makes the file's folders first, each once per pass; when the PUT answer
    // has no ETag, a Depth 0 PROPFIND of the file asks for it, so the next
    // listing can tell the file unchanged.
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString relativePath) override;
    // Missing files count as deleted.
    QCoro::Task<> deleteFile(QString relativePath);
    // Forgets the folders made or found so far.
    void beginPass() override;
    QCoro::Task<bool> testConnection() override;
    void dispose() override;

private:
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QByteArray body = {}, HttpHeaders headers = {},
                                   HttpRequestLimits limits = {});
    template<typename Fn>
    QCoro::Task<HttpResponse> withRetry(Fn request);
    // True when some of the folders were known from earlier in the pass.
    QCoro::Task<bool> ensureDir(QString path);
    QCoro::Task<HttpResponse> put(QString path, QByteArray bytes);
    QCoro::Task<std::optional<QString>> propfindEtag(QString path);
    QString filePath(const QString &relativePath) const;

    Clock &m_clock;
    std::unique_ptr<HttpClient> m_client;
    QString m_workDir;
    // Folders the server said exist, so an upload does not ask again in this pass.
    QSet<QString> m_folders;
};

} // namespace morvik
