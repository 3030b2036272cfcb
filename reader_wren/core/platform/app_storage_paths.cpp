/*
 * Names the app's data folder below the application-support folder and creates it before handing
 * out the path, so a caller gets either an existing folder or a StorageError.
 */
#include "app_storage_paths.h"

#include <QDir>

namespace wren {

QString AppStoragePaths::desktopDataPath(const QString &base)
{
    return QDir(base).filePath(QStringLiteral("WrenBook"));
}

QString AppStoragePaths::resolveDataDirectory(const morvik::DataFolders &folders)
{
    if (!folders.isValid()) {
        throw StorageError("无法确定数据文件夹的位置");
    }
    const QString path = desktopDataPath(folders.appSupport());
    if (!morvik::ensureFolder(path)) {
        throw StorageError(QStringLiteral("无法创建数据文件夹：%1").arg(path).toStdString());
    }
    return path;
}

} // namespace wren
