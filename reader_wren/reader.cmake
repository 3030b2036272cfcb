# The EPUB reader's engine: loopback server, bridge, options, session tracking.
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS WebEngineQuick WebChannel Network)
qt_add_library(reader_wren_reader STATIC
  features/reader/reader_local_static_server.cpp features/reader/reader_local_static_server.h
  features/reader/reader_options.cpp features/reader/reader_options.h
  features/reader/reader_page_calls.cpp features/reader/reader_page_calls.h
  features/reader/reader_book_cache.cpp features/reader/reader_book_cache.h
  features/reader/reader_web_view_bridge.cpp features/reader/reader_web_view_bridge.h
  features/reader/reader_page_types.cpp features/reader/reader_page_types.h
  features/reader/selection_data.h
  features/reader/reader_page_message_handler.cpp features/reader/reader_page_message_handler.h
  features/reader/reading_session_tracker.cpp features/reader/reading_session_tracker.h
  features/reader/reader_assets.cpp features/reader/reader_assets.h
  features/reader/reader_open_sequence.cpp features/reader/reader_open_sequence.h
  features/reader/reader_page_state.cpp features/reader/reader_page_state.h
  core/platform/asset_bundle.cpp core/platform/asset_bundle.h
)
qt_add_qml_module(reader_wren_reader
  URI Wrenly.Reader
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Reader
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES features/reader/qml/ReaderWebView.qml
)
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_reader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/features/reader)
target_include_directories(reader_wren_reader PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_reader PUBLIC morvik_account_core reader_wren_data
  Qt6::Qml Qt6::Quick Qt6::Network Qt6::Concurrent Qt6::WebEngineQuick Qt6::WebChannel)

wrenly_add_test_executable(reader_wren_reader_tests
  SOURCES tests/reader/reader_local_static_server_test.cpp tests/reader/reader_options_test.cpp
          tests/reader/reader_page_calls_test.cpp tests/reader/reader_web_view_bridge_test.cpp
          tests/reader/reader_page_message_handler_test.cpp tests/reader/reading_session_tracker_test.cpp
          tests/reader/reader_open_sequence_test.cpp tests/reader/reader_hardening_test.cpp
  LIBRARIES reader_wren_reader reader_wren_readerplugin morvik_account_fakes)
wrenly_add_test(reader_wren_reader_tests ReaderLocalStaticServerTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderLocalStaticServerHardeningTest LABELS hardening reader)
wrenly_add_test(reader_wren_reader_tests ReaderOptionsTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderPageCallsTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderPageMessageHandlerTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReadingSessionTrackerTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderOpenSequenceTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderWebViewBridgeTest LABELS reader XVFB WEBENGINE)
wrenly_add_test(reader_wren_reader_tests ReaderHardeningTest LABELS reader hardening)

# The real page in QtWebEngine, built from reader_page/ into the build tree.
if(TARGET reader_page_assets OR EXISTS ${CMAKE_SOURCE_DIR}/reader_page/CMakeLists.txt)
  # Opens the real page in a window; shared by the test and the benchmark.
  add_library(reader_wren_page_harness STATIC
    tests/reader/reader_page_harness.cpp tests/reader/reader_page_harness.h)
  # The header-only task helpers of the test machinery; the bench links the harness without a test main.
  target_include_directories(reader_wren_page_harness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/reader
                             PRIVATE ${CMAKE_SOURCE_DIR}/testing)
  target_link_libraries(reader_wren_page_harness PUBLIC reader_wren_reader reader_wren_readerplugin Qt6::Test)
  target_compile_definitions(reader_wren_page_harness PRIVATE
    WRENLY_BUILD_ASSET_ROOT="${CMAKE_BINARY_DIR}/reader_page"
    WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures"
    WRENLY_READER_TESTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/reader")
  add_dependencies(reader_wren_page_harness reader_page_assets)

  wrenly_add_test_executable(reader_wren_page_tests
    SOURCES tests/reader/reader_page_integration_test.cpp
    LIBRARIES reader_wren_page_harness)
  wrenly_add_test(reader_wren_page_tests ReaderPageIntegrationTest LABELS reader XVFB WEBENGINE TIMEOUT 600)

  # The reader page is an asset folder beside the program, as the app's asset bundle expects.
  install(DIRECTORY ${CMAKE_BINARY_DIR}/reader_page/assets DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenly)

  add_executable(reader_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/reader/reader_bench.cpp)
  target_link_libraries(reader_bench PRIVATE reader_wren_page_harness)
endif()
