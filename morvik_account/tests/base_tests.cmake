target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ordered_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_chain_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_guard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
)
wrenly_add_test(morvik_account_tests OrderedJsonTest LABELS base)
wrenly_add_test(morvik_account_tests TaskChainTest LABELS base)
wrenly_add_test(morvik_account_tests TaskChainReentryTest LABELS base hardening)
wrenly_add_test(morvik_account_tests PathGuardTest LABELS base)
wrenly_add_test(morvik_account_tests ClockTest LABELS base)
wrenly_add_test(morvik_account_tests PlatformTest LABELS base platform)
