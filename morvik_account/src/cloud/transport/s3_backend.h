#pragma once

#include "cloud/cloud_config.h"
#include "cloud/engine/cloud_backend.h"
#include "network/http_client.h"
#include "sigv4_signer.h"

#include <memory>

namespace morvik {

class Clock;

// The cloud drive as S3-compatible object storage (AWS, MinIO, R2, …): folders
// are key prefixes, listings are ListObjectsV2 pages, files are objects, and
// every request is signed with Signature V4 exactly as it goes out: the path,
// query and Host header sent are the ones signed.
class S3Backend final : public CloudBackend
{
public:
    // Far beyond any sync folder (a page holds up to 1,000 keys): a listing
    // that goes on longer is a broken server, and fails.
    static constexpr int kMaxListPages = 10'000;

    struct ListPage
    {
        QList<CloudFile> files;
        bool truncated = false;
        // The last key of the page, folder markers included: where the next
        // page starts for a server that gives no continuation token.
        std::optional<QString> lastKey;
        std::optional<QString> nextToken;
        // The answer is one whole, well-formed ListBucketResult.
        bool whole = false;
    };

    explicit S3Backend(Clock *clock = nullptr);
    ~S3Backend() override;

    // Whether an endpoint wants path-style addressing: IP addresses,
    // localhost, MinIO and Cloudflare R2 do; AWS and most hosted services address
    // the bucket in the host name.
    static bool detectPathStyle(const QString &endpoint);
    // Reads one ListObjectsV2 answer; `prefix` ends with "/".
    static ListPage parseListXml(const QString &text, const QString &prefix);
    // The <Code> of an error answer, looked for in its first kErrorBytesRead
    // bytes; the message beside it may echo the request and is never read.
    static constexpr qsizetype kErrorBytesRead = 4096;
    static std::optional<QString> errorCode(const QByteArray &body);

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    // Every key under "<work folder>/<folder>/", by its last path piece. The
    // listing follows the pages to the end or fails: a page that is cut off,
    // a truncated page without a way on, or pages that never move on throw,
    // as a partial listing would read as files deleted.
    QCoro::Task<QList<CloudFile>> listFiles(QString folder) override;
    QCoro::Task<QByteArray> downloadBytes(QString relativePath) override;
    QCoro::Task<QByteArray> downloadFile(QString relativePath, Progress progress) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString relativePath) override;
    QCoro::Task<bool> testConnection() override;
    void dispose() override;

    // "scheme://host[:port]" the requests go to; also the signed Host.
    const QString &baseUrl() const { return m_baseUrl; }
    const QString &hostHeader() const { return m_hostHeader; }
    // "/bucket" for path-style addressing, else empty.
    const QString &bucketPath() const { return m_bucketPath; }

private:
    QCoro::Task<HttpResponse> request(QByteArray method, QString path, QueryParams query = {}, QByteArray body = {},
                                      HttpHeaders extraHeaders = {}, HttpRequestLimits limits = {});
    QString keyOf(const QString &relativePath) const;
    QString fullPath(const QString &key) const;

    Clock &m_clock;
    CloudConfig m_config;
    QString m_workDir;
    std::unique_ptr<HttpClient> m_client;
    QString m_baseUrl;
    QString m_hostHeader;
    QString m_bucketPath;
};

} // namespace morvik
