target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unified_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feedback_log_collector_test.cpp
)
wrenly_add_test(morvik_account_tests UnifiedLogTest LABELS log)
wrenly_add_test(morvik_account_tests FeedbackLogCollectorTest LABELS log)
