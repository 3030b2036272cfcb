# Journeys: the real app under Xvfb driven by a reader's clicks, keys and
# wheel from screen to screen, one table of journeys per kind, each kind one
# app start (tests/journeys/journey_app.h).
if(TARGET reader_wren_page_harness)
  wrenly_add_test_executable(reader_wren_journey_tests
    SOURCES tests/journeys/journey_app.cpp tests/journeys/journey_app.h
            tests/journeys/journey_books.cpp tests/journeys/journey_books.h
            tests/journeys/reader_journeys_test.cpp tests/journeys/notebook_journeys_test.cpp
            tests/journeys/hostile_book_journeys_test.cpp tests/journeys/library_journeys_test.cpp
            tests/journeys/desktop_journeys_test.cpp
    LIBRARIES reader_wren_shell_test_support reader_wren_page_harness reader_wren_aiplugin reader_wren_settingsplugin
              reader_wren_notebook_uiplugin reader_wren_pdf_screenplugin reader_wren_reader_screenplugin
              reader_wren_pdf_book_fixture)
  # The generators of the hostile books and of a folder of small ones.
  target_compile_definitions(reader_wren_journey_tests PRIVATE
    WRENLY_JOURNEYS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/journeys"
    WRENLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/testing/fixtures")
  wrenly_add_test(reader_wren_journey_tests ReaderJourneyTest LABELS journey reader_ui reader XVFB WEBENGINE TIMEOUT 600)
  wrenly_add_test(reader_wren_journey_tests HostileBookJourneyTest LABELS journey hardening reader_ui reader XVFB WEBENGINE TIMEOUT 600)
  wrenly_add_test(reader_wren_journey_tests LibraryJourneyTest LABELS journey library_ui XVFB WEBENGINE TIMEOUT 600)
  wrenly_add_test(reader_wren_journey_tests NotebookJourneyTest LABELS journey notebook library_ui XVFB WEBENGINE TIMEOUT 600)
  wrenly_add_test(reader_wren_journey_tests DesktopJourneyTest LABELS journey kit_ui settings library_ui XVFB WEBENGINE
                  TIMEOUT 600)
endif()
