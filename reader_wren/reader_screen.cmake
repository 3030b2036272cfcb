# The EPUB reader screen (reader_wren_reader_screen, QML module Wrenly.ReaderScreen):
# its view model, the reusable reader pieces (note panel, search and contents
# sheets, selection bubble) and their tests.
qt_add_library(reader_wren_reader_screen STATIC
  features/reader/screen/reader_view_model.cpp features/reader/screen/reader_view_model.h
  features/reader/screen/reader_screen_deps.h
  features/reader/screen/reader_services.cpp features/reader/screen/reader_services.h
  features/reader/screen/reader_book_store.cpp features/reader/screen/reader_book_store.h
  features/reader/screen/reader_page_link.cpp features/reader/screen/reader_page_link.h
  features/reader/screen/reader_search_model.cpp features/reader/screen/reader_search_model.h
  features/reader/screen/toc_entries.cpp features/reader/screen/toc_entries.h
  features/reader/screen/selection_bubble_geometry.cpp features/reader/screen/selection_bubble_geometry.h
  features/reader/screen/note_timestamp.cpp features/reader/screen/note_timestamp.h
  features/reader/screen/link_preview_parser.cpp features/reader/screen/link_preview_parser.h
  features/reader/screen/reader_layout.cpp features/reader/screen/reader_layout.h
  features/reader/screen/reader_image_view.cpp features/reader/screen/reader_image_view.h
)
qt_add_qml_module(reader_wren_reader_screen
  URI Wrenly.ReaderScreen
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/ReaderScreen
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    features/reader/screen/qml/ReaderScreen.qml
    features/reader/screen/qml/ReaderTopBar.qml
    features/reader/screen/qml/ReaderSelectionBubble.qml
    features/reader/screen/qml/HighlightStyleStrip.qml
    features/reader/screen/qml/ReaderNotePanel.qml
    features/reader/screen/qml/ReaderChrome.qml
    features/reader/screen/qml/ReaderTocSheet.qml
    features/reader/screen/qml/ReaderSearchSheet.qml
    features/reader/screen/qml/LinkPreviewPanel.qml
    features/reader/screen/qml/BookNotesDrawer.qml
    features/reader/screen/qml/MarkdownExportPage.qml
    features/reader/screen/qml/ReaderImageViewer.qml
    features/reader/screen/qml/ReaderTextButton.qml
)
target_compile_definitions(reader_wren_reader_screen PRIVATE WRENLY_BUILD_ASSET_ROOT="${CMAKE_BINARY_DIR}/reader_page")
target_include_directories(reader_wren_reader_screen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/features/reader/screen)
target_include_directories(reader_wren_reader_screen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_reader_screen PUBLIC reader_wren_reader reader_wren_library reader_wren_notebook reader_wren_ui
  morvik_account_ui Qt6::Qml Qt6::Quick)

wrenly_add_test_executable(reader_wren_reader_screen_tests
  SOURCES tests/reader/screen/reader_view_model_test.cpp tests/reader/screen/reader_screen_rules_test.cpp
          tests/reader/screen/reader_screen_fakes.cpp tests/reader/screen/reader_screen_fakes.h
  LIBRARIES reader_wren_reader_screen morvik_account_fakes)
foreach(test_class ReaderOpenTest ReaderHighlightTest ReaderNotesTest ReaderLayoutTest ReaderScreenRulesTest)
  wrenly_add_test(reader_wren_reader_screen_tests ${test_class} LABELS reader reader_ui ui)
endforeach()

# The reader in the real workspace, on the real services and the real page.
if(TARGET reader_wren_page_harness)
  wrenly_add_test_executable(reader_wren_reader_app_tests
    SOURCES tests/reader/screen/reader_app_test.cpp
    LIBRARIES reader_wren_shell reader_wren_shellplugin reader_wren_uiplugin morvik_account_uiplugin
              reader_wren_page_harness morvik_account_fakes reader_wren_aiplugin Qt6::Quick)
  wrenly_add_test(reader_wren_reader_app_tests ReaderAppTest LABELS reader reader_ui ui XVFB WEBENGINE TIMEOUT 600)

  add_executable(reader_screen_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/reader/reader_screen_bench.cpp)
  target_link_libraries(reader_screen_bench PRIVATE reader_wren_shell reader_wren_shellplugin reader_wren_uiplugin
    morvik_account_uiplugin reader_wren_aiplugin reader_wren_page_harness morvik_account_fakes wrenly_testing Qt6::Quick)
endif()
