#pragma once

#include "platform/package_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace wren {

// The package's build number as a decimal integer; 1 when missing or not a
// plain integer ("1.2", "").
int parseBuildNumber(const QString &text);
int buildNumberOf(const morvik::PackageInfo &package);

// The app's error zone. Once installed, an error nobody caught, anywhere in the
// process and at any time, is logged under the app's tag "ReaderWren" as
// "uncaught async error" before the process ends; handlers installed later
// (the kit's) pass it on here.
void installAppErrorZone();
// Runs start-up inside the zone: what it throws is logged the same way and
// makes the result false, so the runner ends the process.
QCoro::Task<bool> inAppErrorZone(std::function<QCoro::Task<bool>()> body);

// The OAuth ticket of a "reader://oauth?ticket=…" link (scheme and host compared
// without case); nullopt for any other link, a link without a ticket, or none.
std::optional<QString> oauthTicketOf(const std::optional<QUrl> &link);

} // namespace wren
