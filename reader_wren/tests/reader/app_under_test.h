#pragma once

#include "app_services.h"
#include "core/theme/app_theme.h"
#include "platform/fake_platform.h"
#include "platform/memory_credential_store.h"
#include "ui/kit_palette.h"

#include <memory>

namespace wren::testing {

// The app's own services on the test's data folders, and its theme over a
// fake colour scheme, published for QML with the kit's palette following it:
// what the tests of the real app start from.
inline void startAppUnderTest(std::unique_ptr<AppServices> &services, std::unique_ptr<morvik::FakeColorScheme> &scheme,
                              std::unique_ptr<AppTheme> &theme)
{
    services = std::make_unique<AppServices>(morvik::DataFolders::standard(), std::make_unique<morvik::MemoryCredentialStore>());
    scheme = std::make_unique<morvik::FakeColorScheme>();
    theme = std::make_unique<AppTheme>(scheme.get());
    AppTheme::setInstance(theme.get());
    bindKitPalette(*theme);
}

} // namespace wren::testing
