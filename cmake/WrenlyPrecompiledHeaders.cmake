# Precompiled headers: the Qt, QCoro, JSON and standard headers nearly every file includes are
# compiled twice, once for the libraries and programs and once with QtTest for the tests, and
# every target of the project reuses one of the two (REUSE_FROM). Call
# wrenly_precompile_headers() once, after every folder has been added, so targets added later
# get them without a word in their own CMakeLists.
#
# GCC uses a precompiled header only when every macro defined while making it is defined the
# same way where it is used: the two makers below link the fewest libraries their users all
# link, so their macros (QT_CORE_LIB, and QT_GUI_LIB/QT_WIDGETS_LIB/QT_NETWORK_LIB that QtTest's
# headers test) are defined alike everywhere. -Winvalid-pch (which CMake adds) names a target
# that falls out of step.

include(${CMAKE_CURRENT_LIST_DIR}/WrenlyTargets.cmake)

set(WRENLY_PCH_HEADERS
  <algorithm> <chrono> <exception> <functional> <map> <memory> <optional> <stdexcept> <string>
  <utility> <variant> <vector>
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
  <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList>
  <QtCore/QMap> <QtCore/QObject> <QtCore/QPointer> <QtCore/QSaveFile> <QtCore/QSet>
  <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
  <QCoro/QCoroTask> <QCoro/QCoroFuture> <QCoro/QCoroSignal>
  <nlohmann/json.hpp>
)
set(WRENLY_TEST_PCH_HEADERS ${WRENLY_PCH_HEADERS} <QtTest/QtTest>)

# The test library's path macros differ in every folder, which would give every test program a
# precompiled header and compiler-cache entries of its own; no test looks files up through them
# (QFINDTESTDATA).
get_target_property(wrenly_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER wrenly_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${wrenly_test_definitions}")

function(wrenly_precompile_headers)
  set(anchor ${CMAKE_BINARY_DIR}/precompiled/anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Gives the precompiled headers' targets a source file.\n")
  add_library(wrenly_pch OBJECT ${anchor})
  target_link_libraries(wrenly_pch PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(wrenly_pch PRIVATE ${WRENLY_PCH_HEADERS})
  add_library(wrenly_test_pch OBJECT ${anchor})
  target_link_libraries(wrenly_test_pch PRIVATE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Test QCoro6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(wrenly_test_pch PRIVATE ${WRENLY_TEST_PCH_HEADERS})
  set_target_properties(wrenly_pch wrenly_test_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

  wrenly_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^wrenly_(test_)?pch$"
       # Qt's embedded resources, QML plugins and their stubs: files too small to gain from a header.
       OR target MATCHES "_resources_[0-9]+$|_init$|plugin$")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    # Loading a precompiled header costs some seconds of its own, more than the QML compiler's
    # output and the type registrations gain from it: they include Qt's QML headers, not these.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/|_qmltyperegistrations\\.cpp$|_qmlcache_loader\\.cpp$")
    if(sources)
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(target STREQUAL "wrenly_testing" OR "wrenly_testing" IN_LIST links)
      target_precompile_headers(${target} REUSE_FROM wrenly_test_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM wrenly_pch)
    endif()
  endforeach()
endfunction()
