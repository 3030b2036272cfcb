# Every screen's awaited actions closed while they wait on a held fake, one
# table for all screens; one test per area runs the area's rows.
wrenly_add_test_executable(reader_wren_screen_closing_tests
  SOURCES
    tests/notebook_ui/notebook_ui_fixture.cpp tests/notebook_ui/notebook_ui_fixture.h
    tests/screen_closing/held_services.cpp tests/screen_closing/held_services.h
    tests/screen_closing/held_seams.cpp tests/screen_closing/held_seams.h
    tests/screen_closing/library_stage.cpp tests/screen_closing/library_stage.h
    tests/screen_closing/kit_stage.cpp tests/screen_closing/kit_stage.h
    tests/screen_closing/reader_stages.cpp tests/screen_closing/reader_stages.h
    tests/screen_closing/settings_stage.cpp tests/screen_closing/settings_stage.h
    tests/ai/scripted_chat_client.h
    tests/pdf_screen/pdf_rig.cpp tests/pdf_screen/pdf_rig.h
    tests/pdf/fake_pdf_document.cpp tests/pdf/fake_pdf_document.h
    tests/reader/screen/reader_screen_fakes.cpp tests/reader/screen/reader_screen_fakes.h
    tests/screen_closing/screen_closing_test.cpp
  LIBRARIES reader_wren_shell_test_support reader_wren_ai reader_wren_aiplugin)
# The account kit's screen fixture.
target_include_directories(reader_wren_screen_closing_tests PRIVATE ${CMAKE_SOURCE_DIR}/morvik_account/tests)
wrenly_add_test(reader_wren_screen_closing_tests LibraryScreensClosingTest LABELS library library_ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests NotebookScreensClosingTest LABELS notebook stats ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests PdfReaderClosingTest LABELS pdf pdf_ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests ReaderClosingTest LABELS reader_ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests KitScreensClosingTest LABELS kit kit_ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests SettingsScreensClosingTest LABELS settings cloud_config hardening)
wrenly_add_test(reader_wren_screen_closing_tests WorkspaceClosingTest LABELS ui hardening)
wrenly_add_test(reader_wren_screen_closing_tests AiSheetsClosingTest LABELS ai hardening)
