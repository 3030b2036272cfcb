target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ui_host_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boom_sheet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/morvik_browser_test.cpp
)
wrenly_add_test(morvik_account_tests UiHostTest LABELS ui)
wrenly_add_test(morvik_account_tests SnackBarTest LABELS ui)
wrenly_add_test(morvik_account_tests BoomSheetTest LABELS ui)
wrenly_add_test(morvik_account_tests MorvikBrowserTest LABELS ui kit)
