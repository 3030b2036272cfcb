#include "reader_assets.h"

#include "core/platform/asset_bundle.h"
#include "log/unified_log.h"
#include "platform/data_folders.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace wren::ReaderAssets {

namespace {

const QString kAssetFolder = QStringLiteral("assets/reader/");

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

void writeFile(const QString &target, const QByteArray &bytes)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("无法写入阅读页文件：" + QFileInfo(target).fileName().toStdString());
    }
}

// Runs on a worker thread: hashing and copying the fonts takes a moment.
void copyAll(const AssetBundle &bundle, const QString &readerDir)
{
    for (const QString &name : pageFiles()) {
        writeFile(readerDir + QLatin1Char('/') + name, bundle.read(kAssetFolder + name));
    }
    const auto copyWhenDifferent = [&](const QString &assetPath, const QString &target) {
        const auto source = bundle.filePath(assetPath);
        if (!source) {
            throw std::runtime_error("缺少资源文件：" + assetPath.toStdString());
        }
        const QFileInfo existing(target);
        if (existing.size() > 0 && existing.size() == QFileInfo(*source).size()
            && fileDigest(target) == fileDigest(*source)) {
            return;
        }
        writeFile(target, bundle.read(assetPath));
    };
    for (const QString &name : sharedFiles()) {
        copyWhenDifferent(kAssetFolder + name, readerDir + QLatin1Char('/') + name);
    }
    for (const QString &name : fontFiles()) {
        copyWhenDifferent(kAssetFolder + QStringLiteral("fonts/") + name,
                          readerDir + QStringLiteral("/fonts/") + name);
    }
}

} // namespace

QStringList pageFiles()
{
    return {QStringLiteral("index.html"),           QStringLiteral("kernel.01-core.js"),
            QStringLiteral("kernel.02-content.js"), QStringLiteral("kernel.03-pagetable.js"),
            QStringLiteral("kernel.04-rendition.js"), QStringLiteral("kernel.05-highlights.js"),
            QStringLiteral("kernel.06-turn.js"),    QStringLiteral("kernel.07-selection.js"),
            QStringLiteral("kernel.08-touch.js")};
}

QStringList sharedFiles()
{
    return {QStringLiteral("jszip.min.js"), QStringLiteral("epub.min.js")};
}

QStringList fontFiles()
{
    return {QStringLiteral("lxgw_wenkai.woff2"), QStringLiteral("source_han_serif.woff2")};
}

QCoro::Task<> prepare(const AssetBundle &bundle, QString readerDir)
{
    const QString tag = QStringLiteral("Reader");
    morvik::UnifiedLog::debug(tag, QStringLiteral("prepare stage=dirs"));
    for (const QString &folder : {readerDir, readerDir + QStringLiteral("/fonts"), readerDir + QStringLiteral("/cache")}) {
        if (!morvik::ensureFolder(folder)) {
            throw std::runtime_error("无法创建阅读器文件夹：" + folder.toStdString());
        }
    }
    morvik::UnifiedLog::debug(tag, QStringLiteral("prepare stage=assets"));
    // A worker's exception would arrive wrapped; carry its text back instead.
    auto copying = QtConcurrent::run([bundle, readerDir]() -> QString {
        try {
            copyAll(bundle, readerDir);
            return {};
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    });
    const QString failure = co_await copying;
    if (!failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
}

} // namespace wren::ReaderAssets
