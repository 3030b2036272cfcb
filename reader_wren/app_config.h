#pragma once

#include "config/account_config.h"

namespace wren {

// This app's configuration of the account kit.
morvik::MorvikAccountConfig readerAccountConfig(const QString &versionName, int buildNumber);

// The app's Baidu Open Platform API key (the OAuth client id), from the
// setting WRENLY_BAIDU_CLIENT_ID; a key is configuration, never built in.
QString readerBaiduClientId();

} // namespace wren
