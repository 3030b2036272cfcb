/*
 * Works out where the app keeps its files, creates those folders on request and narrows their
 * permissions. The DataFolders methods choose paths and pass them to two free functions:
 * ensureFolder creates, tightenTree walks and changes modes. Building a DataFolders creates
 * nothing, so ensureAppSupport or ensureTemp has to succeed before its folder can be relied on.
 */
#include "data_folders.h"

#include <QDir>
#include <QDirIterator>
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

int DataFolders::tighten() const
{
    // The temp folder has no call of its own: both factories place it inside the cache, so the
    // second walk reaches it.
    return tightenTree(m_appSupport) + tightenTree(m_cache);
}

int tightenTree(const QString &root)
{
    if (root.isEmpty()) {
        return 0;
    }
    // On Unix, Qt reports the owner's rights a second time as User bits when the owner is asking.
    // Leaving those bits out would make the comparison below fail for entries already correct, and
    // they would be set and counted again on each run.
    constexpr QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    constexpr QFileDevice::Permissions fileMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    int changed = 0;
    const auto tightenEntry = [&](const QFileInfo &info) {
        if (info.isSymLink() || !info.exists()) {
            return;
        }
        const QFileDevice::Permissions wanted = info.isDir() ? folderMode : fileMode;
        if (info.permissions() != wanted && QFile::setPermissions(info.absoluteFilePath(), wanted)) {
            ++changed;
        }
    };
    const QFileInfo top(root);
    tightenEntry(top);
    if (top.isSymLink() || !top.isDir()) {
        return changed;
    }
    // Hidden is needed to reach dot files, and leaving out FollowSymlinks keeps the walk from
    // entering linked folders outside the root.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        tightenEntry(it.fileInfo());
    }
    return changed;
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
        // Applied to an existing folder too, so looser rights from earlier are narrowed; a failure
        // to set them gives false.
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
    }
    return QFileInfo(path).isDir();
}

} // namespace morvik
