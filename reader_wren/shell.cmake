# The app's root, theme, window bootstrap and adaptive shell (QML module Wrenly.Shell).
qt_add_library(reader_wren_shell STATIC
  app_startup.cpp app_startup.h
  core/app_services.cpp core/app_services.h
  app_config.cpp app_config.h
  core/theme/app_theme.cpp core/theme/app_theme.h
  core/platform/desktop_window_bootstrap.cpp core/platform/desktop_window_bootstrap.h
  ui/app_shell_view_model.cpp ui/app_shell_view_model.h
)
qt_add_qml_module(reader_wren_shell
  URI Wrenly.Shell
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Shell
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ui/qml/ReaderWrenApp.qml
    ui/qml/CloudCredentialConfirmGate.qml
    ui/qml/PrivacyConsentGate.qml
    ui/qml/AccountStartupGate.qml
    ui/qml/AppShell.qml
    ui/qml/NarrowShell.qml
    ui/qml/NavigationDestination.qml
    ui/qml/DesktopWorkspaceShell.qml
    ui/qml/ScreenPlaceholder.qml
    ui/qml/LibraryScreen.qml
    ui/qml/NotebookScreen.qml
    ui/qml/MineScreen.qml
  RESOURCES
    ui/icons/book_outlined.svg ui/icons/book_filled.svg
    ui/icons/chat_outlined.svg ui/icons/chat_filled.svg
    ui/icons/person_outlined.svg ui/icons/person_filled.svg
)
target_include_directories(reader_wren_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# One changelog per released version, read by the kit's changelog service.
qt_add_resources(reader_wren_shell "changelogs" PREFIX "/" FILES assets/set/v0.3.7.json)
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui ${CMAKE_CURRENT_SOURCE_DIR}/core/theme)
target_link_libraries(reader_wren_shell PUBLIC morvik_account_core reader_wren_data reader_wren_library reader_wren_sync Qt6::Qml Qt6::Quick)

wrenly_add_test_executable(reader_wren_shell_tests
  SOURCES tests/shell/app_shell_test.cpp tests/shell/desktop_window_bootstrap_test.cpp
          tests/shell/startup_hardening_test.cpp
  LIBRARIES reader_wren_shell reader_wren_shellplugin morvik_account_fakes Qt6::Quick)
wrenly_add_test(reader_wren_shell_tests AppShellTest LABELS shell XVFB)
wrenly_add_test(reader_wren_shell_tests DesktopWindowBootstrapTest LABELS shell)
wrenly_add_test(reader_wren_shell_tests StartupHardeningTest LABELS shell hardening)
