target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/api_client_test.cpp
)
wrenly_add_test(morvik_account_tests JsonReadersTest LABELS kit)
wrenly_add_test(morvik_account_tests ApiClientTest LABELS kit)
