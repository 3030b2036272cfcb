# The PDF engine layer (poppler behind engine-free types, its thumbnail helper
# and the CJK font fallback), then the PDF reader's own logic on top of it:
# position strings, text geometry, search, highlight painting, margin cropping.
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)
# poppler's own classes (libpoppler-private-dev): the Qt wrapper makes a new
# output device for every page it draws, which reads every face the page uses
# into FreeType again; the engine keeps one device per document instead.
# Global: the fuzz target of PDF intake draws through the same classes.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET GLOBAL poppler)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

set(WREN_PDF_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR}/core/pdf_engine)
set(WREN_READER_DIR ${CMAKE_CURRENT_LIST_DIR}/features/reader)

# The engine-free PDF types every PDF target shares, poppler or not.
add_library(reader_wren_pdf_types STATIC
  ${WREN_PDF_ENGINE_DIR}/pdf_error.cpp ${WREN_PDF_ENGINE_DIR}/pdf_error.h
  ${WREN_PDF_ENGINE_DIR}/pdf_thumbnail.cpp ${WREN_PDF_ENGINE_DIR}/pdf_thumbnail.h
)
target_include_directories(reader_wren_pdf_types PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_pdf_types PUBLIC Qt6::Core Qt6::Gui)

# What the backend module and the thumbnail helper share of poppler; kept small
# so neither loads anything but Qt and poppler.
add_library(reader_wren_pdf_poppler STATIC
  ${WREN_PDF_ENGINE_DIR}/poppler_loading.cpp ${WREN_PDF_ENGINE_DIR}/poppler_loading.h
  ${WREN_PDF_ENGINE_DIR}/poppler_page_renderer.cpp ${WREN_PDF_ENGINE_DIR}/poppler_page_renderer.h
  ${WREN_PDF_ENGINE_DIR}/pdf_first_page.cpp ${WREN_PDF_ENGINE_DIR}/pdf_first_page.h
)
target_link_libraries(reader_wren_pdf_poppler PUBLIC reader_wren_pdf_types PRIVATE PkgConfig::POPPLER)

add_executable(reader_wren_pdf_thumbnailer ${WREN_PDF_ENGINE_DIR}/pdf_thumbnailer_main.cpp)
target_link_libraries(reader_wren_pdf_thumbnailer PRIVATE reader_wren_pdf_poppler PkgConfig::POPPLER
  PkgConfig::FONTCONFIG)
install(TARGETS reader_wren_pdf_thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/wrenly)

# poppler itself, loaded by the engine when the first document opens, so that a
# start that opens no PDF does not map poppler and the dozens of libraries it
# needs. Only Qt and poppler go in: a static library of ours linked here as
# well would have a second copy of its globals.
add_library(reader_wren_pdf_backend MODULE
  ${WREN_PDF_ENGINE_DIR}/pdf_backend.h
  ${WREN_PDF_ENGINE_DIR}/poppler_backend.cpp
)
target_link_libraries(reader_wren_pdf_backend PRIVATE reader_wren_pdf_poppler PkgConfig::POPPLER)
install(TARGETS reader_wren_pdf_backend LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/wrenly)

add_library(reader_wren_pdf_engine STATIC
  ${WREN_PDF_ENGINE_DIR}/pdf_rect.h
  ${WREN_PDF_ENGINE_DIR}/pdf_page_text.h
  ${WREN_PDF_ENGINE_DIR}/pdf_outline_item.h
  ${WREN_PDF_ENGINE_DIR}/pdf_render_request.cpp ${WREN_PDF_ENGINE_DIR}/pdf_render_request.h
  ${WREN_PDF_ENGINE_DIR}/pdf_document.h
  ${WREN_PDF_ENGINE_DIR}/pdf_engine.h
  ${WREN_PDF_ENGINE_DIR}/pdf_backend.h
  ${WREN_PDF_ENGINE_DIR}/pdf_backend_loader.cpp ${WREN_PDF_ENGINE_DIR}/pdf_backend_loader.h
  ${WREN_PDF_ENGINE_DIR}/pdf_worker.cpp ${WREN_PDF_ENGINE_DIR}/pdf_worker.h
  ${WREN_PDF_ENGINE_DIR}/pdf_text_cache.cpp ${WREN_PDF_ENGINE_DIR}/pdf_text_cache.h
  ${WREN_PDF_ENGINE_DIR}/pdf_thumbnail_process.cpp ${WREN_PDF_ENGINE_DIR}/pdf_thumbnail_process.h
  ${WREN_PDF_ENGINE_DIR}/poppler_pdf_engine.cpp ${WREN_PDF_ENGINE_DIR}/poppler_pdf_engine.h
  # The fallback face must be in place before the engine opens a Chinese PDF,
  # for the reader and for the library's intake alike.
  ${WREN_READER_DIR}/pdf_cjk_font_manager.cpp ${WREN_READER_DIR}/pdf_cjk_font_manager.h
)
target_include_directories(reader_wren_pdf_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_pdf_engine
  PUBLIC reader_wren_pdf_types morvik_account_core Qt6::Core Qt6::Gui Qt6::Concurrent QCoro6::Core
  PRIVATE PkgConfig::FONTCONFIG
)
target_compile_definitions(reader_wren_pdf_engine PRIVATE
  WRENLY_PDF_THUMBNAILER_NAME="$<TARGET_FILE_NAME:reader_wren_pdf_thumbnailer>"
  WRENLY_BUILD_PDF_THUMBNAILER="$<TARGET_FILE:reader_wren_pdf_thumbnailer>"
  WRENLY_PDF_BACKEND_NAME="$<TARGET_FILE_NAME:reader_wren_pdf_backend>"
  WRENLY_BUILD_PDF_BACKEND="$<TARGET_FILE:reader_wren_pdf_backend>"
  WRENLY_PDF_BACKEND_INSTALL_DIR="${CMAKE_INSTALL_LIBDIR}/wrenly")
# Whatever links the engine may open a PDF, so both helpers are always built with it.
add_dependencies(reader_wren_pdf_engine reader_wren_pdf_thumbnailer reader_wren_pdf_backend)

add_library(reader_wren_pdf STATIC
  ${WREN_READER_DIR}/pdf_locator.cpp ${WREN_READER_DIR}/pdf_locator.h
  ${WREN_READER_DIR}/pdf_text_geometry.cpp ${WREN_READER_DIR}/pdf_text_geometry.h
  ${WREN_READER_DIR}/pdf_text_search_service.cpp ${WREN_READER_DIR}/pdf_text_search_service.h
  ${WREN_READER_DIR}/search_match_result.h
  ${WREN_READER_DIR}/pdf_highlight_painter.cpp ${WREN_READER_DIR}/pdf_highlight_painter.h
  ${WREN_READER_DIR}/pdf_margin_cropper.cpp ${WREN_READER_DIR}/pdf_margin_cropper.h
)
target_include_directories(reader_wren_pdf PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reader_wren_pdf PUBLIC reader_wren_pdf_engine reader_wren_data Qt6::Gui)

set(WREN_PDF_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/pdf)
wrenly_add_test_executable(reader_wren_pdf_tests
  SOURCES
    ${WREN_PDF_TESTS}/pdf_fixtures.cpp ${WREN_PDF_TESTS}/pdf_fixtures.h
    ${WREN_PDF_TESTS}/fake_pdf_document.cpp ${WREN_PDF_TESTS}/fake_pdf_document.h
    ${WREN_PDF_TESTS}/pdf_locator_test.cpp
    ${WREN_PDF_TESTS}/pdf_engine_test.cpp
    ${WREN_PDF_TESTS}/pdf_thumbnail_test.cpp
    ${WREN_PDF_TESTS}/pdf_cjk_font_manager_test.cpp
    ${WREN_PDF_TESTS}/pdf_text_geometry_test.cpp
    ${WREN_PDF_TESTS}/pdf_text_search_test.cpp
    ${WREN_PDF_TESTS}/pdf_highlight_painter_test.cpp
    ${WREN_PDF_TESTS}/pdf_margin_cropper_test.cpp
  LIBRARIES reader_wren_pdf morvik_account_fakes
)
foreach(test_class PdfLocatorTest PdfEngineTest PdfCjkFontManagerTest PdfCjkFallbackRenderTest PdfTextGeometryTest
                   PdfTextSearchTest PdfHighlightPainterTest PdfMarginCropperTest)
  wrenly_add_test(reader_wren_pdf_tests ${test_class} LABELS pdf)
endforeach()
# A file from outside whose first page would take minutes to draw.
wrenly_add_test(reader_wren_pdf_tests PdfThumbnailTest LABELS pdf hardening)
# Without a single font in fontconfig, Chinese text can only be drawn through
# the packaged serif the manager provides.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty-fontconfig.conf
  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n")
set_tests_properties(PdfCjkFallbackRenderTest PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8;FONTCONFIG_FILE=${CMAKE_CURRENT_BINARY_DIR}/empty-fontconfig.conf")
