/*
 * Measures a data folder and deletes two cache folders in it, reporting through a label, a busy
 * flag and a snack bar. The invokable methods start coroutines detached; these find the folder
 * first, then give only its path to a static function on a worker thread. The view model may be
 * destroyed during a wait, so a QPointer is tested before members are used again. A successful
 * clean measures the folder anew before it reports.
 */
#include "storage_management_view_model.h"

#include "library_services.h"
#include "library_texts.h"
#include "screen_support.h"

#include "core/platform/app_storage_paths.h"
#include "ui/screen_services.h"

#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

const QString kStorageTag = QStringLiteral("Storage");
const QStringList kReaderCaches{QStringLiteral("books"), QStringLiteral("cache")};

// Removes `path` without ever going through a link. False when something stayed.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    // Must come before the other tests, which look at the link's target: a broken link would seem
    // not to exist, and a link to a folder would be walked into.
    if (info.isSymLink()) {
        return QFile::remove(path);
    }
    // What is already gone counts as removed, so a cache that was never made is no failure.
    if (!info.exists()) {
        return true;
    }
    if (!info.isDir()) {
        return QFile::remove(path);
    }
    bool ok = true;
    // Hidden and system entries are listed too, since a single one left behind would make rmdir()
    // fail.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The call stands left of `&&`, so the remaining entries are still removed after one has
        // failed.
        ok = removeTree(entry.filePath()) && ok;
    }
    return QDir().rmdir(path) && ok;
}

} // namespace

StorageManagementViewModel::StorageManagementViewModel(QObject *parent)
    : QObject(parent)
{
}

std::optional<qint64> StorageManagementViewModel::measureFolder(const QString &folder)
{
    const QFileInfo root(folder);
    if (!root.isDir() || !root.isReadable()) {
        return std::nullopt;
    }
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isFile() also holds for a link to a file, so links need their own test to count as
        // nothing.
        if (info.isFile() && !info.isSymLink()) {
            total += info.size();
        }
    }
    return total;
}

QString StorageManagementViewModel::removeReaderCaches(const QString &dataFolder)
{
    const QString reader = QDir(dataFolder).filePath(QStringLiteral("reader"));
    const QFileInfo readerInfo(reader);
    if (readerInfo.isSymLink()) {
        return QStringLiteral("阅读缓存文件夹是一个链接，未清理");
    }
    // The empty text means success: without a reader folder there is nothing to clean.
    if (!readerInfo.isDir()) {
        return {};
    }
    QStringList left;
    for (const QString &name : kReaderCaches) {
        const QString path = QDir(reader).filePath(name);
        if (!removeTree(path)) {
            left.append(QStringLiteral("reader/") + name);
        }
    }
    return left.isEmpty() ? QString() : QStringLiteral("部分文件无法删除（%1）").arg(left.join(QStringLiteral("、")));
}

// A missing library and a failed lookup look the same to the callers: the size reads “未知”, and a
// clean reports that the folder was not found.
std::optional<QString> StorageManagementViewModel::dataFolder() const
{
    if (!m_library) {
        return std::nullopt;
    }
    try {
        return AppStoragePaths::resolveDataDirectory(m_library->context().folders);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void StorageManagementViewModel::showMessage(const QString &text)
{
    showSnackBar(m_services, text);
}

void StorageManagementViewModel::start()
{
    morvik::runDetached(calculateCacheSize(), kStorageTag);
}

void StorageManagementViewModel::cleanReaderTempCache()
{
    morvik::runDetached(cleanCache(), kStorageTag);
}

QCoro::Task<> StorageManagementViewModel::calculateCacheSize()
{
    QPointer<StorageManagementViewModel> self(this);
    const std::optional<QString> folder = dataFolder();
    std::optional<qint64> total;
    if (folder) {
        // The worker runs a static function on its own copy of the path, so it can finish even
        // when the view model is gone.
        QFuture<std::optional<qint64>> work = QtConcurrent::run(&StorageManagementViewModel::measureFolder, *folder);
        total = co_await work;
    }
    if (!self) {
        co_return;
    }
    m_sizeLabel = total ? LibraryTexts::storageSize(*total) : QStringLiteral("未知");
    Q_EMIT changed();
}

QCoro::Task<> StorageManagementViewModel::cleanCache()
{
    if (m_cleaning) {
        co_return;
    }
    QPointer<StorageManagementViewModel> self(this);
    // Set before the first wait, so a second call made meanwhile returns at the test above.
    m_cleaning = true;
    Q_EMIT changed();
    const std::optional<QString> folder = dataFolder();
    QString problem = folder ? QString() : QStringLiteral("无法找到数据文件夹");
    if (folder) {
        QFuture<QString> work = QtConcurrent::run(&StorageManagementViewModel::removeReaderCaches, *folder);
        problem = co_await work;
    }
    if (!self) {
        co_return;
    }
    if (problem.isEmpty()) {
        // `m_cleaning` stays true during this wait, so the new size is shown before the clean
        // counts as over. After a problem the label keeps its earlier size.
        co_await calculateCacheSize();
        if (!self) {
            co_return;
        }
    }
    m_cleaning = false;
    Q_EMIT changed();
    showMessage(problem.isEmpty() ? QStringLiteral("已清理阅读临时缓存") : QStringLiteral("清理失败: ") + problem);
}

} // namespace wren
