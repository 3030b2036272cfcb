/*
 * Creates one folder per XDG variable under a root and points the process environment there.
 */
#include "private_home.h"

#include <QDir>
#include <QFile>

namespace wrenly::testing {

void usePrivateHome(const QString &root)
{
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
        QDir().mkpath(path);
        // Narrowed after creation, since mkpath() follows the umask; the runtime folder must be
        // open to its owner alone.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    qputenv("HOME", QFile::encodeName(root));
}

} // namespace wrenly::testing
