#pragma once

#include "package_info.h"

namespace morvik {

class DeepLinkSource;
class ScreenInfo;
class SystemColorScheme;
class UrlLauncher;
class WindowManager;

// The platform layer handed from the runner to the app. The runner owns the
// objects; the app only uses them while the window exists.
struct PlatformServices
{
    WindowManager *window = nullptr;
    ScreenInfo *screens = nullptr;
    UrlLauncher *urls = nullptr;
    SystemColorScheme *colorScheme = nullptr;
    DeepLinkSource *deepLinks = nullptr;
    PackageInfo package;
};

} // namespace morvik
