#pragma once

#include "core/theme/app_theme.h"
#include "platform/fake_clock.h"
#include "platform/fake_platform.h"
#include "platform/memory_credential_store.h"
#include "platform/preferences.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/services/settings_repository.h"
#include "ui/host/qml_ui_host.h"
#include "ui/screen_services.h"
#include "../library/library_fixtures.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/reader_route.h"

#include <QTemporaryDir>

#include <memory>

// What the shell's QML and view models run on in a test: the theme, the
// window's UI host, settings in a temporary folder, a sync indicator and the
// published screen services, and the library's services over a sandboxed
// library (books opened from the shelf are recorded in `openedBooks`). `changelogChecks` counts the after-first-frame
// changelog check.
struct ShellTestServices
{
    QTemporaryDir root;
    morvik::FakeColorScheme scheme;
    morvik::MemoryCredentialStore credentials;
    std::unique_ptr<morvik::Preferences> preferences;
    std::unique_ptr<wren::SettingsRepository> settingsRepository;
    std::unique_ptr<wren::SettingsController> settings;
    std::unique_ptr<wren::AppTheme> theme;
    std::unique_ptr<morvik::QmlUiHost> uiHost;
    wren::SyncIndicator sync;
    std::unique_ptr<wren::ScreenServices> screens;
    wren::testing::LibrarySandbox librarySandbox;
    std::unique_ptr<wren::LibraryServices> library;
    wren::ReaderRoute readerRoute{nullptr};
    QStringList openedBooks;
    int changelogChecks = 0;

    ShellTestServices();
    ~ShellTestServices();
};
