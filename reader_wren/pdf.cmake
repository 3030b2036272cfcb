# The PDF engine layer (poppler behind engine-free types), PDF position strings
# and the CJK font fallback.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

set(WREN_READER_DIR ${CMAKE_CURRENT_LIST_DIR}/features/reader)
add_library(reader_wren_pdf STATIC
  ${WREN_READER_DIR}/pdf_locator.cpp ${WREN_READER_DIR}/pdf_locator.h
  ${WREN_READER_DIR}/pdf_cjk_font_manager.cpp ${WREN_READER_DIR}/pdf_cjk_font_manager.h
  ${WREN_READER_DIR}/pdf_engine/pdf_rect.h
  ${WREN_READER_DIR}/pdf_engine/pdf_page_text.h
  ${WREN_READER_DIR}/pdf_engine/pdf_outline_item.h
  ${WREN_READER_DIR}/pdf_engine/pdf_render_request.cpp ${WREN_READER_DIR}/pdf_engine/pdf_render_request.h
  ${WREN_READER_DIR}/pdf_engine/pdf_error.cpp ${WREN_READER_DIR}/pdf_engine/pdf_error.h
  ${WREN_READER_DIR}/pdf_engine/pdf_document.h
  ${WREN_READER_DIR}/pdf_engine/pdf_engine.h
  ${WREN_READER_DIR}/pdf_engine/pdf_worker.cpp ${WREN_READER_DIR}/pdf_engine/pdf_worker.h
  ${WREN_READER_DIR}/pdf_engine/poppler_pdf_engine.cpp ${WREN_READER_DIR}/pdf_engine/poppler_pdf_engine.h
)
target_include_directories(reader_wren_pdf PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_pdf
  PUBLIC morvik_account_core Qt6::Core Qt6::Gui Qt6::Concurrent QCoro6::Core
  PRIVATE PkgConfig::POPPLER_QT6 PkgConfig::FONTCONFIG
)

set(WREN_PDF_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/pdf)
wrenly_add_test_executable(reader_wren_pdf_tests
  SOURCES
    ${WREN_PDF_TESTS}/pdf_fixtures.cpp ${WREN_PDF_TESTS}/pdf_fixtures.h
    ${WREN_PDF_TESTS}/pdf_locator_test.cpp
    ${WREN_PDF_TESTS}/pdf_engine_test.cpp
    ${WREN_PDF_TESTS}/pdf_cjk_font_manager_test.cpp
  LIBRARIES reader_wren_pdf morvik_account_fakes
)
wrenly_add_test(reader_wren_pdf_tests PdfLocatorTest LABELS library)
wrenly_add_test(reader_wren_pdf_tests PdfEngineTest LABELS library)
wrenly_add_test(reader_wren_pdf_tests PdfCjkFontManagerTest LABELS library)
wrenly_add_test(reader_wren_pdf_tests PdfCjkFallbackRenderTest LABELS library)
# Without a single font in fontconfig, Chinese text can only be drawn through
# the packaged serif the manager provides.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty-fontconfig.conf
  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n")
set_tests_properties(PdfCjkFallbackRenderTest PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8;FONTCONFIG_FILE=${CMAKE_CURRENT_BINARY_DIR}/empty-fontconfig.conf")

# Run by hand: prints how fast pages render and give their text.
add_executable(pdf_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/pdf/pdf_bench.cpp)
target_link_libraries(pdf_bench PRIVATE reader_wren_pdf)
