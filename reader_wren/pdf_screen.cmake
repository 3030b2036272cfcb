# The PDF reader screen (reader_wren_pdf_screen): its view model and tests.
qt_add_library(reader_wren_pdf_screen STATIC
  features/reader/pdf_screen/pdf_reader_view_model.cpp features/reader/pdf_screen/pdf_reader_view_model.h
)
target_include_directories(reader_wren_pdf_screen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_pdf_screen PUBLIC reader_wren_reader_screen reader_wren_pdf Qt6::Qml)

wrenly_add_test_executable(reader_wren_pdf_screen_tests
  SOURCES tests/pdf_screen/pdf_reader_view_model_test.cpp
          tests/reader/screen/reader_screen_fakes.cpp tests/reader/screen/reader_screen_fakes.h
  LIBRARIES reader_wren_pdf_screen morvik_account_fakes)
foreach(test_class PdfReaderOpenTest PdfReaderProgressTest)
  wrenly_add_test(reader_wren_pdf_screen_tests ${test_class} LABELS pdf pdf_ui)
endforeach()
