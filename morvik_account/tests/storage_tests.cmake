target_sources(morvik_account_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/preferences_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/credential_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plain_secret_migration_test.cpp
)
wrenly_add_test(morvik_account_tests PreferencesTest LABELS base storage)
wrenly_add_test(morvik_account_tests CredentialStoreTest LABELS base storage)
wrenly_add_test(morvik_account_tests PlainSecretMigrationTest LABELS storage hardening)
wrenly_add_test(morvik_account_tests KeychainIntegrationTest LABELS base storage keyring KEYRING)
