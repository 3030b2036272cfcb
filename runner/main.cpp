#include "app_entry.h"
#include "launch_arguments.h"
#include "runner.h"

#include <QApplication>

#include <sys/stat.h>

#include <wrenly_version.h>

int main(int argc, char **argv)
{
    // Everything the app writes (books, database, book list, preferences,
    // logs, caches) is for this user's eyes only: folders 0700, files 0600.
    ::umask(077);
    // Arguments are read before Qt removes the options it understands.
    const QStringList arguments = wren::runner::launchArguments(argc, argv);

    wren::prepareProcess();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // A widgets application, so the desktop's file dialogs can be shown.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral(WRENLY_APP_NAME));
    QGuiApplication::setApplicationVersion(QStringLiteral(WRENLY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("wrenly"));

    wren::runner::RunnerOptions options;
    options.appEntry = wren::appMain;
    return wren::runner::runApplication(arguments, options);
}
