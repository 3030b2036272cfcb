#include "reader_assets.h"

#include "core/platform/asset_bundle.h"
#include "log/unified_log.h"
#include "platform/data_folders.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace wren::ReaderAssets {

namespace {

const QString kAssetFolder = QStringLiteral("assets/reader/");

[[noreturn]] void failWrite(const QString &target)
{
    throw std::runtime_error("无法写入阅读页文件：" + QFileInfo(target).fileName().toStdString());
}

// Large files and the stamp are replaced whole or not at all.
void writeFile(const QString &target, const QByteArray &bytes)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        failWrite(target);
    }
}

// The page's small files are written again at every open, so a torn one mends itself at the
// next; they skip the flush to disk that a safe replace costs.
void overwriteFile(const QString &target, const QByteArray &bytes)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        failWrite(target);
    }
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// The sizes the manifest gives, by path below "assets/reader/"; throws when it cannot be read.
QHash<QString, qint64> manifestSizes(const QByteArray &manifest)
{
    const QJsonObject files = QJsonDocument::fromJson(manifest).object().value(QStringLiteral("files")).toObject();
    if (files.isEmpty()) {
        throw std::runtime_error("资源清单无法读取：" + (kAssetFolder + manifestFile()).toStdString());
    }
    QHash<QString, qint64> sizes;
    for (auto it = files.begin(); it != files.end(); ++it) {
        sizes.insert(it.key(), it.value().toObject().value(QStringLiteral("size")).toInteger(-1));
    }
    return sizes;
}

// What an open must copy: the large files that are not the bundle's, and the new stamp.
struct Refresh
{
    QStringList files;
    QByteArray stamp; // empty when the folder's stamp is current
};

// Writes the page's small files and checks the large ones against the stamp;
// cheap enough for the calling thread (a few small reads and stats).
Refresh writePageAndCheck(const AssetBundle &bundle, const QString &readerDir)
{
    for (const QString &name : pageFiles()) {
        overwriteFile(readerDir + QLatin1Char('/') + name, bundle.read(kAssetFolder + name));
    }
    const QByteArray manifest = bundle.read(kAssetFolder + manifestFile());
    const QByteArray stamp = QCryptographicHash::hash(manifest, QCryptographicHash::Sha256).toHex();
    const bool stampMatches = readSmallFile(readerDir + QLatin1Char('/') + stampFile()) == stamp;
    const QHash<QString, qint64> sizes = manifestSizes(manifest);

    Refresh refresh{{}, stampMatches ? QByteArray() : stamp};
    QStringList large = sharedFiles();
    for (const QString &font : fontFiles()) {
        large << QStringLiteral("fonts/") + font;
    }
    for (const QString &name : large) {
        // The stamp says the folder was filled from this very bundle; the size
        // catches a copy that was cut short or removed since.
        if (!stampMatches || QFileInfo(readerDir + QLatin1Char('/') + name).size() != sizes.value(name, -1)) {
            refresh.files << name;
        }
    }
    return refresh;
}

// Runs on a worker thread: the fonts are large.
void copyLarge(const AssetBundle &bundle, const QString &readerDir, const Refresh &refresh)
{
    for (const QString &name : refresh.files) {
        writeFile(readerDir + QLatin1Char('/') + name, bundle.read(kAssetFolder + name));
    }
    if (!refresh.stamp.isEmpty()) {
        writeFile(readerDir + QLatin1Char('/') + stampFile(), refresh.stamp);
    }
}

} // namespace

QString manifestFile()
{
    return QStringLiteral("manifest.json");
}

QString stampFile()
{
    return QStringLiteral("assets.stamp");
}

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
    const Refresh refresh = writePageAndCheck(bundle, readerDir);
    if (refresh.files.isEmpty() && refresh.stamp.isEmpty()) {
        co_return;
    }
    // A worker's exception would arrive wrapped; carry its text back instead.
    auto copying = QtConcurrent::run([bundle, readerDir, refresh]() -> QString {
        try {
            copyLarge(bundle, readerDir, refresh);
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
