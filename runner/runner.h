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
    // The folder whose data this process owns while it runs; empty for the user's default.
    QString dataFolder;
    // The application's entry; the real one unless a test supplies another.
    AppEntry appEntry;
};

// Exit codes besides 0 (a normal close, or arguments handed to the running instance).
enum ExitCode {
    // The window, the application's entry or its root failed, the data
    // folder cannot be held, or the process was told to end before it had started.
    kExitStartFailed = 1,
    // Another instance runs on the same data but did not take the arguments.
    kExitInstanceUnavailable = 2,
    // The arguments were too long to hand to the running instance.
    kExitHandOffRefused = 3,
};

// Owns the process once QGuiApplication exists: single instance, window, platform
// layer, the application's entry and the event loop. What the entry throws is
// logged and ends the process with kExitStartFailed; the window is shown only
// once the application's root is in it.
int runApplication(const QStringList &arguments, const RunnerOptions &options);

} // namespace wren::runner
