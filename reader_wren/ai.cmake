# The AI chat client (reader_wren_ai_core, no QML), the AI and quote-card
# sheets (QML module Wrenly.Ai) and their tests.
find_package(Qt6 REQUIRED COMPONENTS Network Quick)

qt_add_library(reader_wren_ai_core STATIC
  features/ai/sse_event_reader.cpp features/ai/sse_event_reader.h
  features/ai/ai_answer_text.cpp features/ai/ai_answer_text.h
  features/ai/ai_prompts.cpp features/ai/ai_prompts.h
  features/ai/ai_chat_client.cpp features/ai/ai_chat_client.h
  features/ai/ai_service.cpp features/ai/ai_service.h
)
target_include_directories(reader_wren_ai_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(reader_wren_ai_core PUBLIC morvik_account_core reader_wren_data Qt6::Core Qt6::Network QCoro6::Core)

# The query sheet, the AI settings sheet, the quote card and the share sheet.
qt_add_library(reader_wren_ai STATIC
  features/ai/ai_conversation_model.cpp features/ai/ai_conversation_model.h
  features/ai/reader_query_sheet.cpp features/ai/reader_query_sheet.h
  features/ai/ai_settings_sheet.cpp features/ai/ai_settings_sheet.h
  features/quote/quote_card_style.cpp features/quote/quote_card_style.h
  features/quote/quote_share_card.cpp features/quote/quote_share_card.h
  features/quote/quote_share_sheet.cpp features/quote/quote_share_sheet.h
  features/ai/reader_companions.cpp features/ai/reader_companions.h
)
set(WREN_AI_ICONS)
foreach(icon arrow_forward arrow_upward chat_bubble check_circle content_paste copy error key sparkle visibility
             visibility_off)
  list(APPEND WREN_AI_ICONS features/ai/icons/${icon}.svg)
endforeach()
foreach(icon edit_note feed format_quote menu_book portrait)
  list(APPEND WREN_AI_ICONS features/quote/icons/${icon}.svg)
endforeach()
qt_add_qml_module(reader_wren_ai
  URI Wrenly.Ai
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/Wrenly/Ai
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  QML_FILES
    features/ai/ReaderQuerySheet.qml
    features/ai/QueryMessageItem.qml
    features/ai/AiSettingsSheet.qml
    features/quote/QuoteShareCard.qml
    features/quote/QuoteScreen.qml
  RESOURCES ${WREN_AI_ICONS}
)
# The generated type registrations include the QML types' headers by file name.
target_include_directories(reader_wren_ai PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/features/ai
  ${CMAKE_CURRENT_SOURCE_DIR}/features/quote)
target_link_libraries(reader_wren_ai PUBLIC reader_wren_ai_core reader_wren_ui reader_wren_library Qt6::Qml Qt6::Quick)
target_link_libraries(reader_wren_ai PUBLIC reader_wren_reader_screen)

wrenly_add_test_executable(reader_wren_ai_tests
  SOURCES tests/ai/ai_text_test.cpp tests/ai/ai_service_test.cpp tests/ai/reader_query_sheet_test.cpp
          tests/ai/ai_settings_sheet_test.cpp tests/ai/quote_card_test.cpp tests/ai/quote_share_sheet_test.cpp
          tests/ai/scripted_chat_client.h
  LIBRARIES reader_wren_ai reader_wren_aiplugin reader_wren_uiplugin morvik_account_uiplugin morvik_account_fakes)
foreach(test_class AiAnswerTextTest AiRequestTest AiServiceTest ReaderQuerySheetTest AiSettingsSheetTest QuoteCardTest
                   QuoteCardRenderTest QuoteShareSheetTest)
  wrenly_add_test(reader_wren_ai_tests ${test_class} LABELS ai)
endforeach()
wrenly_add_test(reader_wren_ai_tests AiServiceHardeningTest LABELS ai hardening)

# Qt Quick tests of the sheets' own QML: the query sheet's conversation and
# guide, the quote screen's panel, Escape and copy.
add_executable(reader_wren_ai_quick_tests
  tests/ai/quick/ai_quick_test_main.cpp tests/ai/scripted_chat_client.h)
target_include_directories(reader_wren_ai_quick_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/ai)
target_link_libraries(reader_wren_ai_quick_tests PRIVATE reader_wren_shell_test_support reader_wren_ai
  reader_wren_aiplugin)
set(WREN_AI_QUICK_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ai/quick)
wrenly_add_quick_test(reader_wren_ai_quick_tests QuerySheetQuickTest FILE ${WREN_AI_QUICK_TESTS}/tst_query_sheet.qml LABELS ai ui)
wrenly_add_quick_test(reader_wren_ai_quick_tests QuoteScreenQuickTest FILE ${WREN_AI_QUICK_TESTS}/tst_quote_screen.qml LABELS ai ui)
