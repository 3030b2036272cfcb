target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unified_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feedback_log_collector_test.cpp
)
wrenly_add_test(morvik_account_tests UnifiedLogTest LABELS log)
wrenly_add_test(morvik_account_tests FeedbackLogCollectorTest LABELS log)

# Quits right after a warning; UnifiedLogTest runs it from its own folder.
add_executable(log_exit_probe ${CMAKE_CURRENT_LIST_DIR}/log_exit_probe.cpp)
target_link_libraries(log_exit_probe PRIVATE morvik_account_core)
add_dependencies(morvik_account_tests log_exit_probe)
