# The app's data layer: data folder, crash marker, SQLite database, settings,
# book list, highlights, activity log and reading statistics.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(Qt6 REQUIRED COMPONENTS Concurrent)

set(WREN_DATA_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(reader_wren_data STATIC
  ${WREN_DATA_DIR}/core/json_fields.cpp ${WREN_DATA_DIR}/core/json_fields.h
  ${WREN_DATA_DIR}/core/day_key.cpp ${WREN_DATA_DIR}/core/day_key.h
  ${WREN_DATA_DIR}/core/json_array_text.cpp ${WREN_DATA_DIR}/core/json_array_text.h
  ${WREN_DATA_DIR}/core/crash_sentinel.cpp ${WREN_DATA_DIR}/core/crash_sentinel.h
  ${WREN_DATA_DIR}/core/platform/app_storage_paths.cpp ${WREN_DATA_DIR}/core/platform/app_storage_paths.h
  ${WREN_DATA_DIR}/core/database/sql_value.h
  ${WREN_DATA_DIR}/core/database/sqlite_session.cpp ${WREN_DATA_DIR}/core/database/sqlite_session.h
  ${WREN_DATA_DIR}/core/database/connection.cpp ${WREN_DATA_DIR}/core/database/connection.h
  ${WREN_DATA_DIR}/core/database/schema.cpp ${WREN_DATA_DIR}/core/database/schema.h
  ${WREN_DATA_DIR}/core/database/database_rows.cpp ${WREN_DATA_DIR}/core/database/database_rows.h
  ${WREN_DATA_DIR}/core/database/app_database.cpp ${WREN_DATA_DIR}/core/database/app_database.h
  ${WREN_DATA_DIR}/features/ai/models/ai_thread.cpp ${WREN_DATA_DIR}/features/ai/models/ai_thread.h
  ${WREN_DATA_DIR}/features/library/models/highlight.cpp ${WREN_DATA_DIR}/features/library/models/highlight.h
  ${WREN_DATA_DIR}/features/library/models/book.cpp ${WREN_DATA_DIR}/features/library/models/book.h
  ${WREN_DATA_DIR}/features/library/book_files.cpp ${WREN_DATA_DIR}/features/library/book_files.h
  ${WREN_DATA_DIR}/features/library/books_storage.cpp ${WREN_DATA_DIR}/features/library/books_storage.h
  ${WREN_DATA_DIR}/features/library/highlight_rows.cpp ${WREN_DATA_DIR}/features/library/highlight_rows.h
  ${WREN_DATA_DIR}/features/library/highlight_repository.cpp ${WREN_DATA_DIR}/features/library/highlight_repository.h
  ${WREN_DATA_DIR}/features/settings/models/app_settings.cpp ${WREN_DATA_DIR}/features/settings/models/app_settings.h
  ${WREN_DATA_DIR}/features/settings/services/settings_repository.cpp ${WREN_DATA_DIR}/features/settings/services/settings_repository.h
  ${WREN_DATA_DIR}/features/settings/services/settings_controller.cpp ${WREN_DATA_DIR}/features/settings/services/settings_controller.h
  ${WREN_DATA_DIR}/features/activities/user_activity_type.cpp ${WREN_DATA_DIR}/features/activities/user_activity_type.h
  ${WREN_DATA_DIR}/features/activities/user_activity_repository.cpp ${WREN_DATA_DIR}/features/activities/user_activity_repository.h
  ${WREN_DATA_DIR}/features/stats/reading_stats_models.h
  ${WREN_DATA_DIR}/features/stats/reading_stats_repository.cpp ${WREN_DATA_DIR}/features/stats/reading_stats_repository.h
)
target_include_directories(reader_wren_data PUBLIC ${WREN_DATA_DIR})
target_link_libraries(reader_wren_data PUBLIC morvik_account_core Qt6::Concurrent Qt6::Gui PkgConfig::SQLITE3)

wrenly_add_test_executable(reader_wren_data_tests
  SOURCES
    ${WREN_DATA_DIR}/tests/data_test_support.cpp ${WREN_DATA_DIR}/tests/data_test_support.h
    ${WREN_DATA_DIR}/tests/app_database_test.cpp
    ${WREN_DATA_DIR}/tests/ai_thread_test.cpp
    ${WREN_DATA_DIR}/tests/library_models_test.cpp
    ${WREN_DATA_DIR}/tests/books_storage_test.cpp
    ${WREN_DATA_DIR}/tests/highlight_repository_test.cpp
    ${WREN_DATA_DIR}/tests/crash_sentinel_test.cpp
    ${WREN_DATA_DIR}/tests/settings_test.cpp
    ${WREN_DATA_DIR}/tests/user_activity_repository_test.cpp
    ${WREN_DATA_DIR}/tests/reading_stats_repository_test.cpp
    ${WREN_DATA_DIR}/tests/data_hardening_test.cpp
  LIBRARIES reader_wren_data morvik_account_fakes
)
foreach(test_class AppDatabaseTest AiThreadTest HighlightModelTest BookModelTest BooksStorageTest
                   HighlightRepositoryTest CrashSentinelTest SettingsTest UserActivityRepositoryTest
                   ReadingStatsRepositoryTest)
  wrenly_add_test(reader_wren_data_tests ${test_class} LABELS data)
endforeach()
wrenly_add_test(reader_wren_data_tests DataHardeningTest LABELS data hardening)
# Day keys around a daylight-saving change: the same class of rules in a zone that has one.
wrenly_add_test(reader_wren_data_tests ReadingStatsDaylightSavingTest LABELS data)
set_tests_properties(ReadingStatsDaylightSavingTest PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8")
