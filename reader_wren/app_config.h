#pragma once

#include "config/account_config.h"

namespace wren {

// This app's configuration of the account kit.
morvik::MorvikAccountConfig readerAccountConfig(const QString &versionName, int buildNumber);

} // namespace wren
