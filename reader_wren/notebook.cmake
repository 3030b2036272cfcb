# Notebooks and reading statistics (reader_wren_notebook): the Markdown of the
# notebooks, and the texts of the notebook, statistics and reading-trail views.
set(WREN_NOTEBOOK features/notebook)
add_library(reader_wren_notebook STATIC
  ${WREN_NOTEBOOK}/notebook_markdown.cpp ${WREN_NOTEBOOK}/notebook_markdown.h
  ${WREN_NOTEBOOK}/notebook_texts.cpp ${WREN_NOTEBOOK}/notebook_texts.h
  ${WREN_NOTEBOOK}/reading_stats_texts.cpp ${WREN_NOTEBOOK}/reading_stats_texts.h
  ${WREN_NOTEBOOK}/reading_trail_texts.cpp ${WREN_NOTEBOOK}/reading_trail_texts.h
  ${WREN_NOTEBOOK}/notebook_store.cpp ${WREN_NOTEBOOK}/notebook_store.h
  ${WREN_NOTEBOOK}/book_notebook_editor.cpp ${WREN_NOTEBOOK}/book_notebook_editor.h
  ${WREN_NOTEBOOK}/reading_stats_page_data.cpp ${WREN_NOTEBOOK}/reading_stats_page_data.h
  ${WREN_NOTEBOOK}/notebook_timeline.cpp ${WREN_NOTEBOOK}/notebook_timeline.h
)
target_include_directories(reader_wren_notebook PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_notebook PUBLIC reader_wren_library)

wrenly_add_test_executable(reader_wren_notebook_tests
  SOURCES
    tests/notebook/notebook_markdown_test.cpp
    tests/notebook/notebook_texts_test.cpp
    tests/notebook/reading_stats_texts_test.cpp
    tests/notebook/reading_trail_texts_test.cpp
    tests/data_test_support.cpp tests/pdf/pdf_fixtures.cpp
    tests/library/library_fixtures.cpp tests/library/library_fixtures.h
    tests/notebook/book_notebook_editor_test.cpp
    tests/notebook/reading_stats_page_data_test.cpp
    tests/notebook/notebook_timeline_test.cpp
  LIBRARIES reader_wren_notebook morvik_account_fakes QuaZip::QuaZip)
target_compile_definitions(reader_wren_notebook_tests PRIVATE
  WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures"
  WRENLY_NOTEBOOK_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/notebook/golden")
foreach(test_class NotebookMarkdownTest NotebookTextsTest BookNotebookEditorTest NotebookTimelineTest)
  wrenly_add_test(reader_wren_notebook_tests ${test_class} LABELS notebook)
endforeach()
foreach(test_class ReadingStatsTextsTest ReadingTrailTextsTest ReadingStatsPageDataTest)
  wrenly_add_test(reader_wren_notebook_tests ${test_class} LABELS notebook stats)
endforeach()
