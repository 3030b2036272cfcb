# The EPUB reader's engine: loopback server, bridge, options, session tracking.
add_library(reader_wren_reader STATIC
  features/reader/reader_local_static_server.cpp features/reader/reader_local_static_server.h
  features/reader/reader_options.cpp features/reader/reader_options.h
  features/reader/reader_page_calls.cpp features/reader/reader_page_calls.h
  features/reader/reader_book_cache.cpp features/reader/reader_book_cache.h
)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_include_directories(reader_wren_reader PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_reader PUBLIC morvik_account_core PkgConfig::CPPHTTPLIB)

wrenly_add_test_executable(reader_wren_reader_tests
  SOURCES tests/reader/reader_local_static_server_test.cpp tests/reader/reader_options_test.cpp
          tests/reader/reader_page_calls_test.cpp
  LIBRARIES reader_wren_reader)
wrenly_add_test(reader_wren_reader_tests ReaderLocalStaticServerTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderOptionsTest LABELS reader)
wrenly_add_test(reader_wren_reader_tests ReaderPageCallsTest LABELS reader)
