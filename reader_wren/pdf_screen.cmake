# The PDF reader screen (reader_wren_pdf_screen, QML module Wrenly.PdfScreen):
# its view model, the page item, the views of both modes, the chrome, and tests.
qt_add_library(reader_wren_pdf_screen STATIC
  features/reader/pdf_screen/pdf_reader_view_model.cpp features/reader/pdf_screen/pdf_reader_view_model.h
  features/reader/pdf_screen/pdf_reader_services.cpp features/reader/pdf_screen/pdf_reader_services.h
  features/reader/pdf_screen/pdf_page_item.cpp features/reader/pdf_screen/pdf_page_item.h
  features/reader/pdf_screen/pdf_page_layout.cpp features/reader/pdf_screen/pdf_page_layout.h
  features/reader/pdf_screen/pdf_skin_filter.cpp features/reader/pdf_screen/pdf_skin_filter.h
)
qt_add_qml_module(reader_wren_pdf_screen
  URI Wrenly.PdfScreen
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/PdfScreen
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    features/reader/pdf_screen/qml/PdfReaderScreen.qml
    features/reader/pdf_screen/qml/PdfPagedView.qml
    features/reader/pdf_screen/qml/PdfPageSlot.qml
    features/reader/pdf_screen/qml/PdfScrollView.qml
    features/reader/pdf_screen/qml/PdfReaderChrome.qml
    features/reader/pdf_screen/qml/PdfPageOverlay.qml
    features/reader/pdf_screen/qml/PdfSelectionCapsule.qml
)
target_include_directories(reader_wren_pdf_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/features/reader/pdf_screen)
target_include_directories(reader_wren_pdf_screen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_pdf_screen PUBLIC reader_wren_reader_screen reader_wren_pdf Qt6::Qml Qt6::Quick)

wrenly_add_test_executable(reader_wren_pdf_screen_tests
  SOURCES tests/pdf_screen/pdf_reader_view_model_test.cpp tests/pdf_screen/pdf_page_view_test.cpp
          tests/pdf_screen/pdf_rig.cpp tests/pdf_screen/pdf_rig.h
          tests/reader/screen/reader_screen_fakes.cpp tests/reader/screen/reader_screen_fakes.h
          tests/pdf/fake_pdf_document.cpp tests/pdf/fake_pdf_document.h
  LIBRARIES reader_wren_pdf_screen morvik_account_fakes)
foreach(test_class PdfReaderOpenTest PdfReaderProgressTest PdfReaderSelectionTest PdfReaderAnnotationTest
        PdfReaderChromeTest PdfPageLayoutTest PdfSkinFilterTest)
  wrenly_add_test(reader_wren_pdf_screen_tests ${test_class} LABELS pdf pdf_ui)
endforeach()

# A generated Chinese PDF book for the screenshots, the benchmarks and the test in the app.
add_library(reader_wren_pdf_book_fixture STATIC
  tests/pdf_screen/pdf_book_fixture.cpp tests/pdf_screen/pdf_book_fixture.h)
target_include_directories(reader_wren_pdf_book_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/pdf_screen)
target_link_libraries(reader_wren_pdf_book_fixture PUBLIC Qt6::Gui)
add_executable(wrenly_make_pdf_book tests/pdf_screen/make_pdf_book_main.cpp)
target_link_libraries(wrenly_make_pdf_book PRIVATE reader_wren_pdf_book_fixture)

# The PDF reader in the real workspace, on the real services and engine.
if(TARGET reader_wren_page_harness)
  wrenly_add_test_executable(reader_wren_pdf_reader_app_tests
    SOURCES tests/pdf_screen/pdf_reader_app_test.cpp
    LIBRARIES reader_wren_shell reader_wren_shellplugin reader_wren_uiplugin morvik_account_uiplugin
              reader_wren_pdf_screenplugin reader_wren_page_harness reader_wren_pdf_book_fixture
              morvik_account_fakes Qt6::Quick)
  wrenly_add_test(reader_wren_pdf_reader_app_tests PdfReaderAppTest LABELS pdf pdf_ui ui XVFB WEBENGINE TIMEOUT 600)
endif()
