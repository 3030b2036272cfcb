// Logs one warning into the data folder it is given and quits at once, as the app does when it
// ends right after a warning.

#include "log/unified_log.h"
#include "platform/data_folders.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    morvik::UnifiedLog::configure(morvik::DataFolders(root, root + QStringLiteral("/cache"), root + QStringLiteral("/tmp")));
    morvik::UnifiedLog::warn(QStringLiteral("ExitProbe"), QStringLiteral("last words"));
    return 0;
}
