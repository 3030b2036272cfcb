target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ui_host_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boom_sheet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/morvik_browser_test.cpp
)
wrenly_add_test(morvik_account_tests UiHostTest LABELS ui)
wrenly_add_test(morvik_account_tests SnackBarTest LABELS ui)
wrenly_add_test(morvik_account_tests BoomSheetTest LABELS ui)
wrenly_add_test(morvik_account_tests MorvikBrowserTest LABELS ui kit)

# The kit's screens: their rules, and their flows against the fake maker server.
target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/screens/screen_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/screens/kit_screen_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/account_screens_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/startup_screens_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens/feedback_screen_test.cpp
)
target_include_directories(morvik_account_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
wrenly_add_test(morvik_account_tests KitScreenRulesTest LABELS kit kit_ui)
wrenly_add_test(morvik_account_tests AccountScreensTest LABELS kit ui kit_ui)
wrenly_add_test(morvik_account_tests StartupScreensTest LABELS kit ui kit_ui)
wrenly_add_test(morvik_account_tests StartupScreensHardeningTest LABELS kit ui kit_ui hardening)
wrenly_add_test(morvik_account_tests FeedbackScreenTest LABELS kit ui kit_ui)
