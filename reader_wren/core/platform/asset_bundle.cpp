/*
 * Maps asset paths to files below one root folder and reads them whole. Every lookup passes the
 * path guard before the file system is asked, and read() builds on that lookup, so a path leading
 * outside the root and a missing file end in the same error.
 */
#include "asset_bundle.h"

#include "utils/path_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace wren {

AssetBundle::AssetBundle(QString root)
    : m_root(QDir::cleanPath(std::move(root)))
{
}

AssetBundle AssetBundle::standard(const QString &buildTreeRoot)
{
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/wrenly");
    // Tests for the assets subfolder, so a share folder without it still falls back to the build
    // tree.
    if (QFileInfo(installed + QStringLiteral("/assets")).isDir()) {
        return AssetBundle(installed);
    }
    return AssetBundle(buildTreeRoot);
}

std::optional<QString> AssetBundle::filePath(const QString &assetPath) const
{
    const auto path = morvik::PathGuard::resolveInside(m_root, assetPath);
    if (!path || !QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    return path;
}

QByteArray AssetBundle::read(const QString &assetPath) const
{
    const auto path = filePath(assetPath);
    if (!path) {
        throw std::runtime_error("缺少资源文件：" + assetPath.toStdString());
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("无法读取资源文件：" + assetPath.toStdString());
    }
    return file.readAll();
}

} // namespace wren
