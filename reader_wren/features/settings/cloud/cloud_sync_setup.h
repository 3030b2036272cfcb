#pragma once

#include "cloud/cloud_credential.h"
#include "cloud/engine/cloud_backend.h"
#include "cloud_sync_ops.h"

#include <QUrl>

#include <memory>

namespace wren {

// The app's cloud drive wiring at start-up: the Baidu Pan provider with its
// OAuth settings and its backend, the hand-over of "reader://oauth?ticket=…"
// tickets to the settings page, and the connection tester of the settings page.
void installCloudSync(const QUrl &apiBaseUrl, const QString &baiduClientId);

// A Baidu Pan backend for a stored credential, not yet initialised. Every
// backend of the account shares one token manager; a refreshed credential is
// saved through the kit, an unusable one cleared.
std::unique_ptr<morvik::CloudBackend> makeBaiduPanBackend(const QUrl &apiBaseUrl);

} // namespace wren
