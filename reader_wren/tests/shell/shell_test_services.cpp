#include "shell_test_services.h"

#include "ui/kit_palette.h"

using namespace wren;

ShellTestServices::ShellTestServices()
{
    preferences = std::make_unique<morvik::Preferences>(root.filePath(QStringLiteral("prefs.json")));
    settingsRepository = std::make_unique<SettingsRepository>(*preferences, credentials);
    settings = std::make_unique<SettingsController>(*settingsRepository);
    theme = std::make_unique<AppTheme>(&scheme);
    AppTheme::setInstance(theme.get());
    bindKitPalette(*theme);
    uiHost = std::make_unique<morvik::QmlUiHost>(morvik::Clock::system());
    morvik::QmlUiHost::setInstance(uiHost.get());
    ScreenServices::Parts parts{uiHost.get(), settings.get(), &sync, [this]() -> QCoro::Task<> {
                                    ++changelogChecks;
                                    co_return;
                                }};
    screens = std::make_unique<ScreenServices>(parts);
    ScreenServices::setInstance(screens.get());
}

ShellTestServices::~ShellTestServices()
{
    preferences->flushBlocking(2000);
}
