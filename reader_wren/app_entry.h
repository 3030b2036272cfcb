#pragma once

#include "app_export.h"
#include "app_host.h"

#include <QStringList>

namespace wren {

// Process-wide set-up that must happen before the application object exists
// (the web engine shares the GPU context with Qt Quick).
WRENLY_APP_EXPORT void prepareProcess();

// The application's entry, called by the runner once its window exists.
// `arguments` are the command line without the program name. False when the
// root cannot be created; the runner then exits with 1.
WRENLY_APP_EXPORT bool appMain(AppHost &host, const QStringList &arguments);

} // namespace wren
