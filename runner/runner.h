#pragma once

#include "app_host.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace wren::runner {

using AppEntry = std::function<QCoro::Task<bool>(AppHost &host, QStringList arguments)>;

struct RunnerOptions
{
    // Where the single-instance socket lives; empty for the user's default.
    QString instanceSocket;
    // The application's entry; the real one unless a test supplies another.
    AppEntry appEntry;
};

// Owns the process once QGuiApplication exists: single instance, window, platform
// layer, the application's entry and the event loop. Exit code 0 after a normal
// close (and for a launch that handed its arguments to the running instance),
// 1 when the window or the application's root cannot be created.
int runApplication(const QStringList &arguments, const RunnerOptions &options);

} // namespace wren::runner
