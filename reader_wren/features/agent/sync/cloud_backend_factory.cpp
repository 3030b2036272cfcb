/*
 * Chooses, prepares and tests the cloud backend for a credential. createCloudBackend() picks the
 * implementation by type, cloudWorkDir() gives the folder it is initialised with, and
 * leaseBackend() ties its disposal to shared ownership. testCloudConnection() runs these in order:
 * make, lease, init, then test.
 */
#include "cloud_backend_factory.h"

#include "cloud/morvik_cloud_paths.h"
#include "cloud/transport/s3_backend.h"
#include "cloud/transport/webdav_backend.h"

#include <QHash>

namespace wren {

namespace {

// Built on the first call, so a type can be registered even while other files' static objects are
// still being set up.
QHash<QString, CloudBackendMaker> &makers()
{
    static QHash<QString, CloudBackendMaker> registered;
    return registered;
}

} // namespace

std::unique_ptr<morvik::CloudBackend> createCloudBackend(const morvik::CloudCredential &credential)
{
    // Checked before the registered makers, so a maker registered for "webdav" is not used, while
    // one for "s3" would replace the default below.
    if (credential.type() == QLatin1String("webdav")) {
        return std::make_unique<morvik::WebDavBackend>();
    }
    if (const auto maker = makers().constFind(credential.type()); maker != makers().cend()) {
        return (*maker)(credential);
    }
    return std::make_unique<morvik::S3Backend>();
}

// Registering a type again replaces its earlier maker.
void registerCloudBackend(const QString &type, CloudBackendMaker maker)
{
    makers().insert(type, std::move(maker));
}

QString cloudWorkDir(const morvik::CloudCredential &credential)
{
    QString folder = credential.text("workDir").trimmed();
    if (folder.isEmpty()) {
        folder = morvik::MorvikCloudPaths::webdavWorkDir(kReaderAppCode);
    }
    qsizetype start = 0;
    while (start < folder.size() && folder.at(start) == QLatin1Char('/')) {
        ++start;
    }
    qsizetype end = folder.size();
    while (end > start && folder.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    // "//a/b/" has start 2 and end 5, which gives "/a/b". A text of slashes alone gives "/", not
    // the default folder, because it was not blank above.
    return QLatin1Char('/') + folder.mid(start, end - start);
}

// `source` is taken by value, so the function and what it captured stay alive while its task is
// awaited.
QCoro::Task<std::optional<morvik::CloudCredential>> completeCredential(CloudCredentialSource source)
{
    if (!source) {
        co_return std::nullopt;
    }
    std::optional<morvik::CloudCredential> credential = co_await source();
    if (!credential || !credential->isComplete()) {
        co_return std::nullopt;
    }
    co_return credential;
}

CloudBackendLease leaseBackend(std::unique_ptr<morvik::CloudBackend> backend)
{
    // The backend must not be null, as the deleter calls dispose() on it before deleting it.
    return CloudBackendLease(backend.release(), [](morvik::CloudBackend *held) {
        held->dispose();
        delete held;
    });
}

QCoro::Task<morvik::CloudTestResult> testCloudConnection(const morvik::CloudProviderAdapter &adapter,
                                                         morvik::CloudCredential credential, CloudBackendMaker factory)
{
    if (!credential.isComplete()) {
        co_return morvik::CloudTestResult{false, QStringLiteral("配置还不完整，请填齐再测试")};
    }
    // Read before the first suspension, so `adapter` is not needed after it. Any id other than the
    // two named gets the WebDAV hint.
    const bool isWebDav = adapter.id() != QLatin1String("baidu") && adapter.id() != QLatin1String("s3");
    try {
        // Held inside the try block, so the backend is disposed on success, on a failed test and
        // when init() throws.
        const CloudBackendLease backend = leaseBackend(factory(credential));
        co_await backend->init(credential, cloudWorkDir(credential));
        if (co_await backend->testConnection()) {
            co_return morvik::CloudTestResult{true, QStringLiteral("连接成功")};
        }
        co_return morvik::CloudTestResult{false, isWebDav ? QStringLiteral("连接失败：请检查服务地址、账号与应用密码")
                                                          : QStringLiteral("连接失败：请检查各项配置")};
    } catch (const std::exception &error) {
        co_return morvik::CloudTestResult{false, QStringLiteral("连接失败：") + QString::fromUtf8(error.what())};
    }
}

} // namespace wren
