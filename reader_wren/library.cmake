# Book intake, the book repository, imports, the folder scanner and the Markdown
# export of highlights (reader_wren_library), with the built-in books.
find_package(QuaZip-Qt6 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(WREN_LIBRARY_DIR ${CMAKE_CURRENT_LIST_DIR}/features/library)
add_library(reader_wren_library STATIC
  ${WREN_LIBRARY_DIR}/book_intake_error.h
  ${WREN_LIBRARY_DIR}/library_text.cpp ${WREN_LIBRARY_DIR}/library_text.h
  ${WREN_LIBRARY_DIR}/library_context.h
  ${WREN_LIBRARY_DIR}/book_file_picker.h
  ${WREN_LIBRARY_DIR}/models/reading_spark.cpp ${WREN_LIBRARY_DIR}/models/reading_spark.h
  ${WREN_LIBRARY_DIR}/package_document.cpp ${WREN_LIBRARY_DIR}/package_document.h
  ${WREN_LIBRARY_DIR}/epub_metadata_parser.cpp ${WREN_LIBRARY_DIR}/epub_metadata_parser.h
  ${WREN_LIBRARY_DIR}/pdf_metadata_parser.cpp ${WREN_LIBRARY_DIR}/pdf_metadata_parser.h
  ${WREN_LIBRARY_DIR}/book_repository.cpp ${WREN_LIBRARY_DIR}/book_repository.h
  ${WREN_LIBRARY_DIR}/book_importer.cpp ${WREN_LIBRARY_DIR}/book_importer.h
  ${WREN_LIBRARY_DIR}/book_scanner_channel.h
  ${WREN_LIBRARY_DIR}/book_scanner_service.cpp ${WREN_LIBRARY_DIR}/book_scanner_service.h
  ${WREN_LIBRARY_DIR}/local_book_scanner_channel.cpp ${WREN_LIBRARY_DIR}/local_book_scanner_channel.h
  ${WREN_LIBRARY_DIR}/incoming_file_service.cpp ${WREN_LIBRARY_DIR}/incoming_file_service.h
  ${WREN_LIBRARY_DIR}/orphan_file_sweep.cpp ${WREN_LIBRARY_DIR}/orphan_file_sweep.h
  ${WREN_LIBRARY_DIR}/share_service.cpp ${WREN_LIBRARY_DIR}/share_service.h
  ${WREN_LIBRARY_DIR}/highlight_export_service.cpp ${WREN_LIBRARY_DIR}/highlight_export_service.h
  ${WREN_LIBRARY_DIR}/desktop_file_dialogs.cpp ${WREN_LIBRARY_DIR}/desktop_file_dialogs.h
)
target_include_directories(reader_wren_library PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_library
  PUBLIC reader_wren_data reader_wren_pdf_engine Qt6::Widgets QCoro6::Core Qt6::Core Qt6::Gui Qt6::Concurrent
  PRIVATE QuaZip::QuaZip
)

# The built-in books are generated at build time, never committed as binaries.
set(WREN_BUILTIN_BOOKS_DIR ${CMAKE_CURRENT_BINARY_DIR}/builtin_books)
set(WREN_BUILTIN_BOOKS
  ${WREN_BUILTIN_BOOKS_DIR}/assets/books/caigentan.epub
  ${WREN_BUILTIN_BOOKS_DIR}/assets/books/yujian_weizhi_de_ziji.epub)
add_custom_command(
  OUTPUT ${WREN_BUILTIN_BOOKS}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_builtin_books.py ${WREN_BUILTIN_BOOKS_DIR}/assets/books
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_builtin_books.py
  COMMENT "Generating the built-in books"
  VERBATIM)
set_source_files_properties(${WREN_BUILTIN_BOOKS} PROPERTIES GENERATED TRUE)
qt_add_resources(reader_wren_library builtin_books
  PREFIX "/"
  BASE ${WREN_BUILTIN_BOOKS_DIR}
  FILES ${WREN_BUILTIN_BOOKS})

set(WREN_LIBRARY_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/library)
wrenly_add_test_executable(reader_wren_library_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/data_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/pdf/pdf_fixtures.cpp
    ${WREN_LIBRARY_TESTS}/library_fixtures.cpp ${WREN_LIBRARY_TESTS}/library_fixtures.h
    ${WREN_LIBRARY_TESTS}/book_intake_test.cpp
    ${WREN_LIBRARY_TESTS}/book_repository_test.cpp
    ${WREN_LIBRARY_TESTS}/book_importer_test.cpp
    ${WREN_LIBRARY_TESTS}/highlight_export_test.cpp
    ${WREN_LIBRARY_TESTS}/book_scanner_test.cpp
    ${WREN_LIBRARY_TESTS}/library_hardening_test.cpp
    ${WREN_LIBRARY_TESTS}/intake_hostile_input_test.cpp
    ${WREN_LIBRARY_TESTS}/epub_package_reading_test.cpp
    ${WREN_LIBRARY_TESTS}/data_kill_rounds.cpp ${WREN_LIBRARY_TESTS}/data_kill_rounds.h
    ${WREN_LIBRARY_TESTS}/data_kill_test.cpp
  LIBRARIES reader_wren_library morvik_account_fakes QuaZip::QuaZip
)
target_compile_definitions(reader_wren_library_tests PRIVATE
  WRENLY_LIBRARY_GOLDEN_DIR="${WREN_LIBRARY_TESTS}/golden"
  WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures")
foreach(test_class BookIntakeTest BookRepositoryTest BookImporterTest HighlightExportTest BookScannerTest)
  wrenly_add_test(reader_wren_library_tests ${test_class} LABELS library)
endforeach()
foreach(test_class LibraryHardeningTest IntakeHostileInputTest EpubPackageReadingTest)
  wrenly_add_test(reader_wren_library_tests ${test_class} LABELS library hardening)
endforeach()
wrenly_add_test(reader_wren_library_tests DataKillTest LABELS data library hardening TIMEOUT 300)
