#pragma once

#include "app_export.h"
#include "app_host.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace wren {

// Process-wide set-up that must happen before the application object exists
// (the web engine shares the GPU context with Qt Quick).
WRENLY_APP_EXPORT void prepareProcess();

// The application's entry, called by the runner once its window exists.
// `arguments` are the command line without the program name (unused: links
// arrive through the platform's deep-link source). Resolves false when the
// root cannot be created; the runner then exits with 1.
WRENLY_APP_EXPORT QCoro::Task<bool> appMain(AppHost &host, QStringList arguments);

// Registers the Baidu Pan provider with the cloud-provider registry at start-up;
// empty until cloud sync installs it.
WRENLY_APP_EXPORT std::function<void()> &appCloudProviderRegistration();

// Where the ticket of a "reader://oauth?ticket=…" link goes; empty until the
// cloud-drive sign-in installs its receiver.
WRENLY_APP_EXPORT std::function<void(const QString &ticket)> &appOAuthTicketSink();

} // namespace wren
