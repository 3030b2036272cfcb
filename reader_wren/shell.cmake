# What every screen is built on (QML module Wrenly.Ui): the theme, the services
# screens receive, icons, the desktop modal frame, the settings rows, the book
# cover and the library's sheets and the note dialog.
set(WREN_UI_ICONS)
foreach(icon add app_icon book_filled book_outlined cancel chat_filled chat_outlined check chevron_left chevron_right
             cleaning close cloud_done_filled cloud_done_outlined cloud_off_filled cloud_outlined dark_mode delete
             download edit expand_more feedback_filled feedback_outlined file_open info light_mode lightbulb notes
             person_filled person_outlined refresh search settings_outlined trending_filled trending_outlined
             unfold_more
             dns cloud_circle cloud_sync lock open_in_new visibility visibility_off check_circle error sync)
  if(icon STREQUAL "app_icon")
    # The sidebar's seal is the program's own icon.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/runner/resources/wrenly.svg
      PROPERTIES QT_RESOURCE_ALIAS ui/icons/app_icon.svg)
    list(APPEND WREN_UI_ICONS ${CMAKE_SOURCE_DIR}/runner/resources/wrenly.svg)
  else()
    list(APPEND WREN_UI_ICONS ui/icons/${icon}.svg)
  endif()
endforeach()
# The reader's icons.
foreach(icon arrow_back bookmark_filled bookmark_outlined copy format_quote fullscreen fullscreen_exit palette sparkle
             text_fields undo share)
  list(APPEND WREN_UI_ICONS ui/icons/${icon}.svg)
endforeach()
# The settings screens' icons.
foreach(icon grid_view smart_toy storage swap_vert tune upload)
  list(APPEND WREN_UI_ICONS ui/icons/${icon}.svg)
endforeach()

qt_add_library(reader_wren_ui STATIC
  core/theme/app_theme.cpp core/theme/app_theme.h
  ui/screen_services.cpp ui/screen_services.h
  ui/sync_indicator.cpp ui/sync_indicator.h
  ui/text_focus.cpp ui/text_focus.h
  ui/app_fonts.cpp ui/app_fonts.h
  ui/qt_translations.cpp ui/qt_translations.h
  ui/kit_palette.cpp ui/kit_palette.h
  ui/book_variant.cpp ui/book_variant.h
  features/desktop/desktop_modal.cpp features/desktop/desktop_modal.h
  features/settings/ui/widgets/settings_select.cpp features/settings/ui/widgets/settings_select.h
  features/library/models/book_file_availability.h
  features/library/widgets/book_cover.cpp features/library/widgets/book_cover.h
  features/library/widgets/book_action_sheet.cpp features/library/widgets/book_action_sheet.h
  features/library/widgets/import_book_sheet.cpp features/library/widgets/import_book_sheet.h
  features/library/widgets/edit_book_sheet.cpp features/library/widgets/edit_book_sheet.h
  features/library/widgets/note_input_sheet.cpp features/library/widgets/note_input_sheet.h
  features/settings/cloud/cloud_sync_ops.cpp features/settings/cloud/cloud_sync_ops.h
  features/settings/cloud/cloud_sync_settings_view_model.cpp features/settings/cloud/cloud_sync_settings_view_model.h
  features/settings/cloud/cloud_sync_entry_tile_model.cpp features/settings/cloud/cloud_sync_entry_tile_model.h
  features/settings/cloud/cloud_confirm_gate_model.cpp features/settings/cloud/cloud_confirm_gate_model.h
  features/settings/sync/sync_texts.cpp features/settings/sync/sync_texts.h
  features/settings/sync/sync_screen_model.cpp features/settings/sync/sync_screen_model.h
  features/settings/sync/sync_status_tile_model.cpp features/settings/sync/sync_status_tile_model.h
  features/settings/sync/sync_history_view_model.cpp features/settings/sync/sync_history_view_model.h
)
qt_add_qml_module(reader_wren_ui
  URI Wrenly.Ui
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Ui
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ui/AppIcon.qml
    ui/FilledTextField.qml
    ui/KeepsScrollOnReload.qml
    features/desktop/DesktopModalFrame.qml
    features/settings/ui/widgets/SettingsTile.qml
    features/settings/ui/widgets/SettingsGroup.qml
    features/settings/ui/widgets/SettingsSelectSheet.qml
    features/library/widgets/BookCoverWidget.qml
    features/library/widgets/BookActionSheet.qml
    features/library/widgets/ImportBookSheet.qml
    features/library/widgets/EditBookSheet.qml
    features/library/widgets/NoteInputSheet.qml
    features/settings/cloud/CloudSyncSettingsPage.qml
    features/settings/cloud/CloudSyncEntryTile.qml
    features/settings/cloud/CloudCredentialConfirmSheet.qml
    features/settings/sync/SyncStatusTile.qml
    features/settings/sync/SyncHistoryPage.qml
  RESOURCES ${WREN_UI_ICONS}
)
target_include_directories(reader_wren_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui ${CMAKE_CURRENT_SOURCE_DIR}/core/theme
  ${CMAKE_CURRENT_SOURCE_DIR}/features/desktop ${CMAKE_CURRENT_SOURCE_DIR}/features/settings/ui/widgets
  ${CMAKE_CURRENT_SOURCE_DIR}/features/library/widgets ${CMAKE_CURRENT_SOURCE_DIR}/features/settings/cloud
  ${CMAKE_CURRENT_SOURCE_DIR}/features/settings/sync)
target_link_libraries(reader_wren_ui PUBLIC morvik_account_ui morvik_account_cloud reader_wren_data Qt6::Qml Qt6::Quick)

# The app's root, window bootstrap, the adaptive shell and the desktop
# workspace (QML module Wrenly.Shell), with the composition root.
qt_add_library(reader_wren_shell STATIC
  app_startup.cpp app_startup.h
  app_services.cpp app_services.h
  app_config.cpp app_config.h
  core/platform/desktop_window_bootstrap.cpp core/platform/desktop_window_bootstrap.h
  ui/app_shell_view_model.cpp ui/app_shell_view_model.h
  features/desktop/desktop_workspace_state.cpp features/desktop/desktop_workspace_state.h
  features/desktop/desktop_workspace_view_model.cpp features/desktop/desktop_workspace_view_model.h
  features/desktop/desktop_sidebar_view_model.cpp features/desktop/desktop_sidebar_view_model.h
  features/desktop/desktop_settings_hub.cpp features/desktop/desktop_settings_hub.h
)
qt_add_qml_module(reader_wren_shell
  URI Wrenly.Shell
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Shell
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ui/qml/ReaderWrenApp.qml
    ui/qml/CloudCredentialConfirmGate.qml
    ui/qml/AppShell.qml
    ui/qml/NarrowShell.qml
    ui/qml/NavigationDestination.qml
    ui/qml/ScreenPlaceholder.qml
    ui/qml/LibraryScreen.qml
    ui/qml/NotebookScreen.qml
    ui/qml/ReadingStatsScreen.qml
    ui/qml/MineScreen.qml
    features/desktop/DesktopWorkspaceShell.qml
    features/desktop/ReaderRoutePage.qml
    features/desktop/DesktopSidebar.qml
    features/desktop/SidebarNavItem.qml
    features/desktop/SidebarIconButton.qml
    features/desktop/DesktopSyncCapsule.qml
    features/desktop/ThemeQuickToggle.qml
)
target_include_directories(reader_wren_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# One changelog per released version, read by the kit's changelog service.
qt_add_resources(reader_wren_shell "changelogs" PREFIX "/" FILES assets/set/v0.3.7.json)
# The about page draws the same icon the desktop shows for the program.
set_source_files_properties(${CMAKE_SOURCE_DIR}/runner/resources/wrenly.svg PROPERTIES QT_RESOURCE_ALIAS app_icon.svg)
qt_add_resources(reader_wren_shell "app_icon" PREFIX "/assets/icon" FILES ${CMAKE_SOURCE_DIR}/runner/resources/wrenly.svg)
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui ${CMAKE_CURRENT_SOURCE_DIR}/features/desktop)
target_link_libraries(reader_wren_shell PUBLIC morvik_account_core reader_wren_ui reader_wren_data reader_wren_library
  reader_wren_library_ui reader_wren_sync Qt6::Qml Qt6::Quick)
target_link_libraries(reader_wren_shell PUBLIC reader_wren_reader_screen reader_wren_reader_screenplugin)
target_link_libraries(reader_wren_shell PUBLIC reader_wren_ai)
target_link_libraries(reader_wren_shell PUBLIC reader_wren_pdf_screen reader_wren_pdf_screenplugin)

wrenly_add_test_executable(reader_wren_ui_tests
  SOURCES tests/ui/book_cover_test.cpp tests/ui/desktop_modal_test.cpp tests/ui/library_sheets_test.cpp
          tests/ui/settings_select_test.cpp tests/ui/cloud_sync_screens_test.cpp
  LIBRARIES reader_wren_ui morvik_account_fakes)
foreach(test_class BookCoverTest DesktopModalTest BookActionSheetTest EditBookSheetTest NoteInputTest SettingsSelectTest)
  wrenly_add_test(reader_wren_ui_tests ${test_class} LABELS ui)
endforeach()
wrenly_add_test(reader_wren_ui_tests CloudSyncScreensTest LABELS ui cloud_config sync)

# The services the shell's and the screens' tests run on (a real UI host,
# settings in a temporary folder, a sandboxed library) and the set-up of the
# Qt Quick test programs.
find_package(Qt6 REQUIRED COMPONENTS QuickTest QuickControls2)
add_library(reader_wren_shell_test_support STATIC
  tests/shell/shell_test_services.cpp tests/shell/shell_test_services.h
  tests/shell/quick_test_setup.cpp tests/shell/quick_test_setup.h
  tests/library/library_fixtures.cpp tests/data_test_support.cpp)
target_include_directories(reader_wren_shell_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell
  ${CMAKE_SOURCE_DIR}/testing)
target_link_libraries(reader_wren_shell_test_support PUBLIC reader_wren_shell reader_wren_shellplugin
  reader_wren_uiplugin morvik_account_uiplugin reader_wren_library_uiplugin morvik_account_fakes wrenly_testing
  QuaZip::QuaZip Qt6::Quick Qt6::QuickTest Qt6::QuickControls2)

wrenly_add_test_executable(reader_wren_shell_tests
  SOURCES tests/shell/app_shell_test.cpp tests/shell/desktop_window_bootstrap_test.cpp
          tests/shell/startup_hardening_test.cpp tests/shell/desktop_workspace_test.cpp
          tests/shell/consent_gate_test.cpp
  LIBRARIES reader_wren_shell_test_support)
wrenly_add_test(reader_wren_shell_tests AppShellTest LABELS shell XVFB)
wrenly_add_test(reader_wren_shell_tests AppShellLifecycleTest LABELS shell hardening ui XVFB)
wrenly_add_test(reader_wren_shell_tests DesktopWindowBootstrapTest LABELS shell)
wrenly_add_test(reader_wren_shell_tests StartupHardeningTest LABELS shell hardening)
wrenly_add_test(reader_wren_shell_tests ConsentGateTest LABELS shell ui kit_ui)
wrenly_add_test(reader_wren_shell_tests DesktopWorkspaceTest LABELS shell ui)
wrenly_add_test(reader_wren_shell_tests DesktopSidebarTest LABELS shell ui)

# Qt Quick tests of what QML owns: the modal frame's keys, the workspace's
# shortcuts, the awaited edit sheet, the maker's texts shown as text.
add_executable(reader_wren_ui_quick_tests tests/ui/quick/quick_test_main.cpp)
target_link_libraries(reader_wren_ui_quick_tests PRIVATE reader_wren_shell_test_support)
set(WREN_QUICK_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui/quick)
wrenly_add_quick_test(reader_wren_ui_quick_tests DesktopModalFrameQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_desktop_modal_frame.qml LABELS ui kit_ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests WorkspaceShortcutsQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_workspace_shortcuts.qml LABELS ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests EditSheetQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_edit_sheet.qml LABELS ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests DialogHostQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_dialog_host.qml LABELS ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests ThemeQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_theme.qml LABELS ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests KeepsScrollQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_keeps_scroll.qml LABELS ui sync)
wrenly_add_quick_test(reader_wren_ui_quick_tests LibraryShelfQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_library_shelf.qml LABELS ui library library_ui)
wrenly_add_quick_test(reader_wren_ui_quick_tests CloudSyncPageQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_cloud_sync_page.qml LABELS ui cloud_config)
wrenly_add_quick_test(reader_wren_ui_quick_tests MakerTextsQuickTest
  FILE ${WREN_QUICK_TESTS}/tst_maker_texts.qml LABELS kit_ui ui hardening)
