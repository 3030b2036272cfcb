#pragma once

#include "baidu_replies.h"

#include "cloud/engine/cloud_backend.h"
#include "network/http_client.h"

#include <QHash>
#include <QUrl>

#include <memory>

namespace morvik {

class BaiduOAuthTokenManager;
class Clock;

// Where the netdisk's open API and its upload service answer; tests point both
// at a local fake.
struct BaiduPanHosts
{
    QUrl netdisk = QUrl(QStringLiteral("https://pan.baidu.com"));
    QUrl upload = QUrl(QStringLiteral("https://d.pcs.baidu.com"));
};

// The cloud drive as Baidu Pan's netdisk file API, confined to the app's
// sandbox folder under "/apps/". Files are reached by their netdisk id
// (fs_id), learnt from listings. A file's etag is its server mtime in seconds
// and the netdisk's hash of its content ("1750000000-9e107d9d…"): two
// versions written in the same second by two devices still differ.
class BaiduPanBackend final : public CloudBackend
{
public:
    static constexpr int kPageSize = 1000;
    // A listing that never ends is a broken server, not a big folder.
    static constexpr int kMaxPages = 500;
    static const QString kDefaultSandboxRoot;

    BaiduPanBackend(std::shared_ptr<BaiduOAuthTokenManager> tokens, BaiduPanHosts hosts = {}, Clock *clock = nullptr);
    ~BaiduPanBackend() override;

    QCoro::Task<> init(CloudCredential credential, QString workDir) override;
    QCoro::Task<QList<CloudFile>> listFiles(QString folder) override;
    QCoro::Task<QByteArray> downloadBytes(QString relativePath) override;
    // The etag equals what a later listing reports. An answer without a
    // content hash that stamps the upload with the very second an earlier
    // version carries would look unchanged to every other device: such an
    // upload is sent again a second later, and refused when that does not help.
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString relativePath) override;
    QCoro::Task<> deleteFile(QString relativePath);
    QCoro::Task<bool> testConnection() override;
    void dispose() override;

    QString sandboxRoot() const;
    const QString &workDir() const { return m_workDir; }

private:
    using Query = QList<std::pair<QString, QString>>;

    QString absolute(const QString &path) const;
    QCoro::Task<OrderedJson> netdiskGet(QString path, Query query);
    QCoro::Task<OrderedJson> netdiskPost(QString path, Query query, QByteArray form);
    QCoro::Task<QString> lookupFsId(QString relativePath);
    QCoro::Task<> ensureDir(QString absolutePath);
    QCoro::Task<baidu::UploadReceipt> uploadOnce(QByteArray bytes, QString relativePath);
    QCoro::Task<HttpResponse> followDownload(QUrl url);
    QString keyOf(const QString &absolutePath) const;

    std::shared_ptr<BaiduOAuthTokenManager> m_tokens;
    BaiduPanHosts m_hosts;
    Clock &m_clock;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<HttpClient> m_downloads;
    QString m_workDir;
    CloudCredential m_credential;
    QHash<QString, QString> m_fsIds;
    // Server mtimes seen in listings and upload answers, by the same keys:
    // what a rewrite without a content hash must move past.
    QHash<QString, qint64> m_mtimes;
};

} // namespace morvik
