# The library's screens (QML module Wrenly.Library): the bookshelf, the folder
# scan, the book detail and storage pages, the sync badge, and the services
# they share (reader_wren_library_ui).
set(WREN_LIBRARY_SCREENS features/library/screens)
qt_add_library(reader_wren_library_ui STATIC
  ${WREN_LIBRARY_SCREENS}/library_texts.cpp ${WREN_LIBRARY_SCREENS}/library_texts.h
  ${WREN_LIBRARY_SCREENS}/book_file_gate.cpp ${WREN_LIBRARY_SCREENS}/book_file_gate.h
  ${WREN_LIBRARY_SCREENS}/book_format_check.cpp ${WREN_LIBRARY_SCREENS}/book_format_check.h
  ${WREN_LIBRARY_SCREENS}/screen_support.cpp ${WREN_LIBRARY_SCREENS}/screen_support.h
  ${WREN_LIBRARY_SCREENS}/book_changes.cpp ${WREN_LIBRARY_SCREENS}/book_changes.h
  ${WREN_LIBRARY_SCREENS}/library_services.cpp ${WREN_LIBRARY_SCREENS}/library_services.h
  ${WREN_LIBRARY_SCREENS}/reader_route.cpp ${WREN_LIBRARY_SCREENS}/reader_route.h
  ${WREN_LIBRARY_SCREENS}/shelf_model.cpp ${WREN_LIBRARY_SCREENS}/shelf_model.h
  ${WREN_LIBRARY_SCREENS}/library_view_model.cpp ${WREN_LIBRARY_SCREENS}/library_view_model.h
  ${WREN_LIBRARY_SCREENS}/book_scan_view_model.cpp ${WREN_LIBRARY_SCREENS}/book_scan_view_model.h
  ${WREN_LIBRARY_SCREENS}/book_detail_view_model.cpp ${WREN_LIBRARY_SCREENS}/book_detail_view_model.h
  ${WREN_LIBRARY_SCREENS}/storage_management_view_model.cpp ${WREN_LIBRARY_SCREENS}/storage_management_view_model.h
)
qt_add_qml_module(reader_wren_library_ui
  URI Wrenly.Library
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Library
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ${WREN_LIBRARY_SCREENS}/LibraryPage.qml
    ${WREN_LIBRARY_SCREENS}/LibraryAppBar.qml
    ${WREN_LIBRARY_SCREENS}/BookGridCell.qml
    ${WREN_LIBRARY_SCREENS}/BookListRow.qml
    ${WREN_LIBRARY_SCREENS}/SyncStatusBadge.qml
    ${WREN_LIBRARY_SCREENS}/BookScanPage.qml
    ${WREN_LIBRARY_SCREENS}/BookDetailPage.qml
    ${WREN_LIBRARY_SCREENS}/StorageManagementPage.qml
  RESOURCES
    ${WREN_LIBRARY_SCREENS}/icons/folder.svg
    ${WREN_LIBRARY_SCREENS}/icons/folder_open.svg
    ${WREN_LIBRARY_SCREENS}/icons/cloud_download.svg
    ${WREN_LIBRARY_SCREENS}/icons/check_circle.svg
)
target_include_directories(reader_wren_library_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_library_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${WREN_LIBRARY_SCREENS})
target_link_libraries(reader_wren_library_ui PUBLIC reader_wren_ui reader_wren_library Qt6::Qml Qt6::Quick)

wrenly_add_test_executable(reader_wren_library_ui_tests
  SOURCES
    tests/data_test_support.cpp tests/pdf/pdf_fixtures.cpp
    tests/library/library_fixtures.cpp tests/library/library_fixtures.h
    tests/library_ui/library_ui_fixture.cpp tests/library_ui/library_ui_fixture.h
    tests/library_ui/library_texts_test.cpp
    tests/library_ui/reading_spark_test.cpp
    tests/library_ui/library_view_model_test.cpp
    tests/library_ui/shelf_model_test.cpp
    tests/library_ui/book_scan_view_model_test.cpp
    tests/library_ui/book_detail_view_model_test.cpp
    tests/library_ui/storage_management_test.cpp
    tests/library_ui/reader_route_test.cpp
  LIBRARIES reader_wren_library_ui morvik_account_fakes QuaZip::QuaZip)
target_compile_definitions(reader_wren_library_ui_tests PRIVATE
  WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures")
foreach(test_class LibraryTextsTest ReadingSparkTest LibraryViewModelTest ShelfModelTest BookScanViewModelTest BookDetailViewModelTest
    ReaderRouteTest)
  wrenly_add_test(reader_wren_library_ui_tests ${test_class} LABELS library library_ui)
endforeach()
wrenly_add_test(reader_wren_library_ui_tests BookScanHardeningTest LABELS library library_ui hardening)
wrenly_add_test(reader_wren_library_ui_tests StorageManagementTest LABELS library library_ui hardening)

# The bookshelf in the real app shell, opening the real reader screen.
if(TARGET reader_wren_page_harness)
  wrenly_add_test_executable(reader_wren_library_app_tests
    SOURCES tests/library_ui/library_app_test.cpp
    LIBRARIES reader_wren_shell reader_wren_shellplugin reader_wren_uiplugin morvik_account_uiplugin
              reader_wren_settingsplugin reader_wren_notebook_uiplugin reader_wren_page_harness morvik_account_fakes
              Qt6::Quick)
  wrenly_add_test(reader_wren_library_app_tests LibraryAppTest LABELS library library_ui ui XVFB WEBENGINE TIMEOUT 300)
endif()
