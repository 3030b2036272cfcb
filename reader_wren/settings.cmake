# The settings page, the mine tab, the settings centre's body and the agent
# access page (QML module Wrenly.Settings, reader_wren_settings), and their tests.
set(WREN_SETTINGS_SCREENS features/settings/screens)
qt_add_library(reader_wren_settings STATIC
  ${WREN_SETTINGS_SCREENS}/agent_setup_prompt.cpp ${WREN_SETTINGS_SCREENS}/agent_setup_prompt.h
  ${WREN_SETTINGS_SCREENS}/agent_access_view_model.cpp ${WREN_SETTINGS_SCREENS}/agent_access_view_model.h
  ${WREN_SETTINGS_SCREENS}/settings_screen_view_model.cpp ${WREN_SETTINGS_SCREENS}/settings_screen_view_model.h
  ${WREN_SETTINGS_SCREENS}/mine_screen_view_model.cpp ${WREN_SETTINGS_SCREENS}/mine_screen_view_model.h
)
qt_add_qml_module(reader_wren_settings
  URI Wrenly.Settings
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Settings
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ${WREN_SETTINGS_SCREENS}/SettingsPage.qml
    ${WREN_SETTINGS_SCREENS}/AgentAccessPage.qml
    ${WREN_SETTINGS_SCREENS}/AccountHeaderCard.qml
    ${WREN_SETTINGS_SCREENS}/MinePage.qml
    ${WREN_SETTINGS_SCREENS}/AccountAndCloudPane.qml
    ${WREN_SETTINGS_SCREENS}/SettingsNavItem.qml
    ${WREN_SETTINGS_SCREENS}/DesktopSettingsHubPage.qml
)
target_include_directories(reader_wren_settings PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_settings PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${WREN_SETTINGS_SCREENS})
target_link_libraries(reader_wren_settings PUBLIC reader_wren_ui reader_wren_library_ui reader_wren_sync reader_wren_ai
  morvik_account_ui Qt6::Qml Qt6::Quick)
# The shell's mine tab and settings centre show these pages.
target_link_libraries(reader_wren_shell_test_support PUBLIC reader_wren_settings reader_wren_settingsplugin)

wrenly_add_test_executable(reader_wren_settings_tests
  SOURCES tests/settings/agent_access_test.cpp tests/settings/settings_screen_test.cpp
          tests/settings/mine_screen_test.cpp tests/settings/snack_texts.h
  LIBRARIES reader_wren_shell_test_support)
target_compile_definitions(reader_wren_settings_tests PRIVATE
  WRENLY_SETTINGS_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/settings/golden")
foreach(test_class AgentSetupPromptTest AgentAccessViewModelTest SettingsScreenTest MineScreenTest)
  wrenly_add_test(reader_wren_settings_tests ${test_class} LABELS settings)
endforeach()

wrenly_add_quick_test(reader_wren_ui_quick_tests SettingsCentreQuickTest
  FILE ${CMAKE_CURRENT_SOURCE_DIR}/tests/settings/quick/tst_settings_centre.qml LABELS settings ui)
