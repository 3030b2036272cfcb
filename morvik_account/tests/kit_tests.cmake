target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/api_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feedback_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/share_app_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/campaign_ledger_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/changelog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_config_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kit_hardening_test.cpp
)
wrenly_add_test(morvik_account_tests JsonReadersTest LABELS kit)
wrenly_add_test(morvik_account_tests ApiClientTest LABELS kit)
wrenly_add_test(morvik_account_tests HttpReplyLimitsTest LABELS kit hardening)
wrenly_add_test(morvik_account_tests SessionStorageTest LABELS kit)
wrenly_add_test(morvik_account_tests AccountServiceTest LABELS kit)
wrenly_add_test(morvik_account_tests SessionNotifierTest LABELS kit)
wrenly_add_test(morvik_account_tests ConfigServiceTest LABELS kit)
wrenly_add_test(morvik_account_tests StartupTest LABELS kit)
wrenly_add_test(morvik_account_tests FeedbackServiceTest LABELS kit)
wrenly_add_test(morvik_account_tests CampaignLedgerTest LABELS kit)
wrenly_add_test(morvik_account_tests ChangelogTest LABELS kit)
wrenly_add_test(morvik_account_tests AccountConfigTest LABELS kit)
wrenly_add_test(morvik_account_tests ShareAppTest LABELS kit)
wrenly_add_test(morvik_account_tests KitHardeningTest LABELS kit hardening)
