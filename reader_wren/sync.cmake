# The reader's cloud sync (reader_wren_sync): per-record sync state, record
# codecs and stores, book file backup, the sync controller, the session log and
# indicator, the reading snapshot and the lifecycle hooks; and its tests.
set(WREN_AGENT_DIR ${CMAKE_CURRENT_LIST_DIR}/features/agent)
set(WREN_SYNC_DIR ${WREN_AGENT_DIR}/sync)
add_library(reader_wren_sync STATIC
  ${WREN_SYNC_DIR}/sync_time.cpp ${WREN_SYNC_DIR}/sync_time.h
  ${WREN_SYNC_DIR}/sync_table.h
  ${WREN_SYNC_DIR}/sync_state_entry.cpp ${WREN_SYNC_DIR}/sync_state_entry.h
  ${WREN_SYNC_DIR}/sync_state_document.cpp ${WREN_SYNC_DIR}/sync_state_document.h
  ${WREN_SYNC_DIR}/document_file_writer.cpp ${WREN_SYNC_DIR}/document_file_writer.h
  ${WREN_SYNC_DIR}/sync_state_store.cpp ${WREN_SYNC_DIR}/sync_state_store.h
  ${WREN_SYNC_DIR}/sync_row.cpp ${WREN_SYNC_DIR}/sync_row.h
  ${WREN_SYNC_DIR}/wire_fields.cpp ${WREN_SYNC_DIR}/wire_fields.h
  ${WREN_SYNC_DIR}/book_sync_codec.cpp ${WREN_SYNC_DIR}/book_sync_codec.h
  ${WREN_SYNC_DIR}/highlight_sync_codec.cpp ${WREN_SYNC_DIR}/highlight_sync_codec.h
  ${WREN_SYNC_DIR}/reading_session_sync_codec.cpp ${WREN_SYNC_DIR}/reading_session_sync_codec.h
  ${WREN_SYNC_DIR}/books_sync_store.cpp ${WREN_SYNC_DIR}/books_sync_store.h
  ${WREN_SYNC_DIR}/highlights_sync_store.cpp ${WREN_SYNC_DIR}/highlights_sync_store.h
  ${WREN_SYNC_DIR}/reading_sessions_sync_store.cpp ${WREN_SYNC_DIR}/reading_sessions_sync_store.h
  ${WREN_SYNC_DIR}/cloud_backend_factory.cpp ${WREN_SYNC_DIR}/cloud_backend_factory.h
  ${WREN_SYNC_DIR}/shared_outcome.h ${WREN_SYNC_DIR}/coroutine_waiters.h
  ${WREN_SYNC_DIR}/book_file_sync_service.cpp ${WREN_SYNC_DIR}/book_file_sync_service.h
  ${CMAKE_CURRENT_LIST_DIR}/features/library/models/book_file_availability.h
  ${WREN_SYNC_DIR}/sync_session_log.cpp ${WREN_SYNC_DIR}/sync_session_log.h
  ${WREN_SYNC_DIR}/sync_visual_tracker.cpp ${WREN_SYNC_DIR}/sync_visual_tracker.h
  ${WREN_SYNC_DIR}/reader_sync_controller.cpp ${WREN_SYNC_DIR}/reader_sync_controller.h
  ${WREN_AGENT_DIR}/reading_snapshot.cpp ${WREN_AGENT_DIR}/reading_snapshot.h
  ${WREN_AGENT_DIR}/reader_sync_config.cpp ${WREN_AGENT_DIR}/reader_sync_config.h
  ${WREN_AGENT_DIR}/reader_cloud_sync.cpp ${WREN_AGENT_DIR}/reader_cloud_sync.h
  ${WREN_SYNC_DIR}/reader_sync_services.cpp ${WREN_SYNC_DIR}/reader_sync_services.h
  ${WREN_SYNC_DIR}/reader_hooks.cpp ${WREN_SYNC_DIR}/reader_hooks.h
  ${WREN_SYNC_DIR}/sync_indicator_feed.cpp ${WREN_SYNC_DIR}/sync_indicator_feed.h
  ${WREN_SYNC_DIR}/cloud_book_file_gate.cpp ${WREN_SYNC_DIR}/cloud_book_file_gate.h
)
target_include_directories(reader_wren_sync PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_sync PUBLIC reader_wren_library reader_wren_reader reader_wren_ui reader_wren_library_ui
  morvik_account_cloud QCoro6::Core)

set(WREN_SYNC_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/sync)
wrenly_add_test_executable(reader_wren_sync_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/data_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/pdf/pdf_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/library/library_fixtures.cpp
    ${WREN_SYNC_TESTS}/sync_test_support.cpp ${WREN_SYNC_TESTS}/sync_test_support.h
    ${WREN_SYNC_TESTS}/sync_state_test.cpp
    ${WREN_SYNC_TESTS}/sync_codec_test.cpp
    ${WREN_SYNC_TESTS}/sync_store_test.cpp
    ${WREN_SYNC_TESTS}/sync_race_test.cpp
    ${WREN_SYNC_TESTS}/book_file_sync_test.cpp
    ${WREN_SYNC_TESTS}/sync_controller_test.cpp
    ${WREN_SYNC_TESTS}/sync_status_test.cpp
    ${WREN_SYNC_TESTS}/reading_snapshot_test.cpp
    ${WREN_SYNC_TESTS}/two_device_sync_test.cpp
    ${WREN_SYNC_TESTS}/sync_screens_test.cpp
  LIBRARIES reader_wren_sync morvik_account_fakes morvik_cloud_peers QuaZip::QuaZip
)
target_compile_definitions(reader_wren_sync_tests PRIVATE WRENLY_SYNC_GOLDEN_DIR="${WREN_SYNC_TESTS}/golden")
foreach(test_class SyncStateTest SyncCodecTest SyncStoreTest BookFileSyncTest SyncControllerTest SyncStatusTest
                   ReadingSnapshotTest)
  wrenly_add_test(reader_wren_sync_tests ${test_class} LABELS sync)
endforeach()
wrenly_add_test(reader_wren_sync_tests SyncScreensTest LABELS sync ui)
# Local changes racing a pass that applies pulled versions of the same records.
wrenly_add_test(reader_wren_sync_tests SyncRaceTest LABELS sync hardening)
# The two-device simulation, one test per drive so that they run side by side:
# rclone's WebDAV and moto's S3 servers on 127.0.0.1, and the Baidu Pan fake.
foreach(drive WebDav S3 Baidu)
  add_test(NAME TwoDeviceSync${drive} COMMAND $<TARGET_FILE:reader_wren_sync_tests> TwoDeviceSyncTest convergesOver${drive})
  wrenly_set_test_properties(TwoDeviceSync${drive} "sync;hardening" 400 OFF QTEST_FUNCTION_TIMEOUT=1200000)
endforeach()

# A Qt Quick test of the sync screens driven once through a pass, offscreen.
add_executable(reader_wren_sync_quick_tests ${WREN_SYNC_TESTS}/quick/sync_quick_test_main.cpp
  ${WREN_SYNC_TESTS}/sync_test_support.cpp ${WREN_SYNC_TESTS}/sync_test_support.h)
target_compile_definitions(reader_wren_sync_quick_tests PRIVATE WRENLY_SYNC_GOLDEN_DIR="${WREN_SYNC_TESTS}/golden")
target_link_libraries(reader_wren_sync_quick_tests PRIVATE reader_wren_shell_test_support reader_wren_sync)
wrenly_add_quick_test(reader_wren_sync_quick_tests SyncScreensQuickTest
  FILE ${WREN_SYNC_TESTS}/quick/tst_sync_screens.qml LABELS sync ui)
