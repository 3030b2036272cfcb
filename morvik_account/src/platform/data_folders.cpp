#include "data_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace morvik {

DataFolders::DataFolders(QString appSupport, QString cache, QString temp)
    : m_appSupport(std::move(appSupport))
    , m_cache(std::move(cache))
    , m_temp(std::move(temp))
{
}

DataFolders DataFolders::standard()
{
    const QString appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return DataFolders(appSupport, cache, cache + QStringLiteral("/tmp"));
}

DataFolders DataFolders::underRoot(const QString &root)
{
    const QString clean = QDir::cleanPath(root);
    return DataFolders(clean + QStringLiteral("/support"), clean + QStringLiteral("/cache"),
                       clean + QStringLiteral("/cache/tmp"));
}

bool DataFolders::ensureAppSupport() const
{
    return ensureFolder(m_appSupport);
}

bool DataFolders::ensureTemp() const
{
    return ensureFolder(m_temp, true);
}

bool ensureFolder(const QString &path, bool privateToUser)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path)) {
        return false;
    }
    if (privateToUser) {
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
    }
    return QFileInfo(path).isDir();
}

} // namespace morvik
