/*
 * Serves the backend contract from a map that several instances may share, so what one uploads the
 * next listing of another shows. Listing, download and upload each count themselves, pass the
 * common check and then use the map by absolute path. They work only between init and dispose.
 * Folders are not stored; they exist as prefixes of file paths.
 */
#include "memory_cloud_backend.h"

#include "cloud/cloud_url.h"

#include <QSet>

#include <stdexcept>

namespace morvik {

MemoryCloudBackend::MemoryCloudBackend(std::shared_ptr<MemoryCloudDrive> drive)
    : m_drive(std::move(drive))
{
}

QCoro::Task<> MemoryCloudBackend::init(CloudCredential credential, QString workDir)
{
    m_workDir = workDir;
    m_initialised = true;
    co_return;
}

QString MemoryCloudBackend::absolute(const QString &relativePath) const
{
    return collapsedSlashes(m_workDir + QLatin1Char('/') + relativePath);
}

QCoro::Task<> MemoryCloudBackend::check(QString operation, QString path)
{
    if (!m_initialised || m_disposed) {
        throw std::logic_error("backend used before init or after dispose");
    }
    if (beforeCall) {
        co_await beforeCall(operation, path);
    }
    // The hook may suspend, and dispose() can run meanwhile, so the state is tested again before
    // the caller touches the drive.
    if (!m_initialised || m_disposed) {
        throw std::logic_error("backend disposed during a call");
    }
}

QCoro::Task<QList<CloudFile>> MemoryCloudBackend::listFiles(QString folder)
{
    // Counted before the check, so a call that the hook makes fail counts too.
    ++listCalls;
    co_await check(QStringLiteral("list"), folder);
    QString prefix = absolute(folder);
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix += QLatin1Char('/');
    }
    QList<CloudFile> entries;
    QSet<QString> folders;
    for (auto it = m_drive->files.cbegin(); it != m_drive->files.cend(); ++it) {
        if (!it.key().startsWith(prefix)) {
            continue;
        }
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // With prefix "/w/books/", the path "/w/books/a.json" gives the file "a.json", while
        // "/w/books/x/1" and "/w/books/x/2" give one entry "x" without time or etag.
        if (slash < 0) {
            entries.append(CloudFile{rest, it->modified, it->etag});
        } else if (!folders.contains(rest.left(slash))) {
            folders.insert(rest.left(slash));
            entries.append(CloudFile{rest.left(slash), std::nullopt, std::nullopt});
        }
    }
    co_return entries;
}

QCoro::Task<QByteArray> MemoryCloudBackend::downloadBytes(QString relativePath)
{
    ++downloadCalls;
    co_await check(QStringLiteral("download"), relativePath);
    const auto it = m_drive->files.constFind(absolute(relativePath));
    if (it == m_drive->files.cend()) {
        throw std::runtime_error("memory drive: no such file");
    }
    co_return it->bytes;
}

QCoro::Task<std::optional<QString>> MemoryCloudBackend::uploadBytes(QByteArray bytes, QString relativePath)
{
    ++uploadCalls;
    co_await check(QStringLiteral("upload"), relativePath);
    const QString path = absolute(relativePath);
    // The counter belongs to the drive, so backends sharing it never give the same etag twice:
    // "m1", then "m2", even for equal bytes.
    const QString etag = QStringLiteral("m%1").arg(m_drive->nextEtag++);
    m_drive->files.insert(path, MemoryCloudDrive::File{std::move(bytes), etag, QDateTime::currentDateTimeUtc()});
    if (afterUpload) {
        afterUpload(path);
    }
    co_return etag;
}

QCoro::Task<bool> MemoryCloudBackend::testConnection()
{
    // Skips the common check: an unusable backend answers false instead of throwing, and the hook
    // is not run.
    co_return reachable && m_initialised && !m_disposed;
}

} // namespace morvik
