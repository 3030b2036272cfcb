# The notebook and statistics screens (QML module Wrenly.Notebook): one book's
# notebook, the notebook of all books, the reading statistics with the heat
# map, and the reading trail on the shelf (reader_wren_notebook_ui).
set(WREN_NOTEBOOK_SCREENS features/notebook/screens)
qt_add_library(reader_wren_notebook_ui STATIC
  ${WREN_NOTEBOOK_SCREENS}/notebook_screen_support.cpp ${WREN_NOTEBOOK_SCREENS}/notebook_screen_support.h
  ${WREN_NOTEBOOK_SCREENS}/book_notebook_view_model.cpp ${WREN_NOTEBOOK_SCREENS}/book_notebook_view_model.h
  ${WREN_NOTEBOOK_SCREENS}/notebook_view_model.cpp ${WREN_NOTEBOOK_SCREENS}/notebook_view_model.h
  ${WREN_NOTEBOOK_SCREENS}/goal_input_form.cpp ${WREN_NOTEBOOK_SCREENS}/goal_input_form.h
  ${WREN_NOTEBOOK_SCREENS}/reading_stats_view_model.cpp ${WREN_NOTEBOOK_SCREENS}/reading_stats_view_model.h
  ${WREN_NOTEBOOK_SCREENS}/reading_trail_items.cpp ${WREN_NOTEBOOK_SCREENS}/reading_trail_items.h
  ${WREN_NOTEBOOK_SCREENS}/reading_trail_view_model.cpp ${WREN_NOTEBOOK_SCREENS}/reading_trail_view_model.h
)
qt_add_qml_module(reader_wren_notebook_ui
  URI Wrenly.Notebook
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Notebook
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    ${WREN_NOTEBOOK_SCREENS}/PassageBlock.qml
    ${WREN_NOTEBOOK_SCREENS}/CardAction.qml
    ${WREN_NOTEBOOK_SCREENS}/HighlightCard.qml
    ${WREN_NOTEBOOK_SCREENS}/BookNotebookPage.qml
    ${WREN_NOTEBOOK_SCREENS}/TimelineSparkCard.qml
    ${WREN_NOTEBOOK_SCREENS}/NotebookPage.qml
    ${WREN_NOTEBOOK_SCREENS}/MarkdownExportDialog.qml
    ${WREN_NOTEBOOK_SCREENS}/ReadingHeatmap.qml
    ${WREN_NOTEBOOK_SCREENS}/CustomGoalDialog.qml
    ${WREN_NOTEBOOK_SCREENS}/ReadingStatsPage.qml
    ${WREN_NOTEBOOK_SCREENS}/ReadingTrailBanner.qml
)
target_include_directories(reader_wren_notebook_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_notebook_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${WREN_NOTEBOOK_SCREENS})
target_link_libraries(reader_wren_notebook_ui PUBLIC reader_wren_notebook reader_wren_library_ui reader_wren_reader_screen
  Qt6::Qml Qt6::Quick)
# The shell's notebook and statistics sections and the shelf's trail come from here.
target_link_libraries(reader_wren_shell_test_support PUBLIC reader_wren_notebook_uiplugin)

wrenly_add_test_executable(reader_wren_notebook_ui_tests
  SOURCES
    tests/data_test_support.cpp tests/pdf/pdf_fixtures.cpp
    tests/library/library_fixtures.cpp tests/library/library_fixtures.h
    tests/library_ui/library_ui_fixture.cpp tests/library_ui/library_ui_fixture.h
    tests/notebook_ui/notebook_ui_fixture.cpp tests/notebook_ui/notebook_ui_fixture.h
    tests/notebook_ui/book_notebook_view_model_test.cpp
    tests/notebook_ui/notebook_view_model_test.cpp
    tests/notebook_ui/reading_stats_view_model_test.cpp
    tests/notebook_ui/reading_trail_test.cpp
  LIBRARIES reader_wren_notebook_ui morvik_account_fakes QuaZip::QuaZip)
target_compile_definitions(reader_wren_notebook_ui_tests PRIVATE
  WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures")
foreach(test_class BookNotebookViewModelTest NotebookViewModelTest)
  wrenly_add_test(reader_wren_notebook_ui_tests ${test_class} LABELS notebook ui)
endforeach()
foreach(test_class ReadingStatsViewModelTest ReadingTrailTest)
  wrenly_add_test(reader_wren_notebook_ui_tests ${test_class} LABELS notebook stats ui)
endforeach()
target_link_libraries(reader_wren_shell PUBLIC reader_wren_notebook_ui)

# Each screen's flow once, offscreen.
add_executable(reader_wren_notebook_quick_tests tests/notebook_ui/quick/notebook_quick_test_main.cpp)
target_link_libraries(reader_wren_notebook_quick_tests PRIVATE reader_wren_shell_test_support)
wrenly_add_quick_test(reader_wren_notebook_quick_tests NotebookScreensQuickTest
  FILE ${CMAKE_CURRENT_SOURCE_DIR}/tests/notebook_ui/quick/tst_notebook_screens.qml LABELS notebook ui)
