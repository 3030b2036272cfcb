/*
 * Makes a temporary folder the home of the whole process, with an owner-only subfolder for each
 * XDG variable.
 */
#include "temporary_home.h"

#include <QDir>
#include <QFile>

namespace wrenly::testing {

std::unique_ptr<QTemporaryDir> useTemporaryHome()
{
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wrenly-test-XXXXXX"));
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home->filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("HOME", QFile::encodeName(home->path()));
    // The caller owns the folder: destroying the result deletes it, while the environment
    // variables go on naming it.
    return home;
}

} // namespace wrenly::testing
