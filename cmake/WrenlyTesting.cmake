# One test executable per area; each QtTest class inside it is its own CTest test,
# selected by class name, so labels work per class and a failure names its class.
#
#   wrenly_add_test_executable(<target> SOURCES ... LIBRARIES ...)
#   wrenly_add_test(<target> <TestClass> LABELS ... [XVFB] [KEYRING] [TIMEOUT s])

set(WRENLY_TESTING_DIR "${CMAKE_CURRENT_LIST_DIR}/../testing")

function(wrenly_add_test_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE wrenly_testing ${ARG_LIBRARIES})
endfunction()

function(wrenly_add_test target cls)
  cmake_parse_arguments(ARG "XVFB;KEYRING" "TIMEOUT" "LABELS" ${ARGN})
  set(cmd $<TARGET_FILE:${target}> ${cls})
  if(ARG_KEYRING)
    set(cmd bash ${WRENLY_TESTING_DIR}/run_with_keyring.sh ${cmd})
  endif()
  if(ARG_XVFB)
    set(cmd bash ${WRENLY_TESTING_DIR}/run_with_xvfb.sh ${cmd})
  endif()
  add_test(NAME ${cls} COMMAND ${cmd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "TZ=Asia/Shanghai" "LC_ALL=C.UTF-8")
  if(ARG_XVFB)
    set(env "TZ=Asia/Shanghai" "LC_ALL=C.UTF-8")
  endif()
  set_tests_properties(${cls} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()

# One Qt Quick Test file as its own CTest test, run offscreen by an executable
# whose main calls quick_test_main:
#
#   wrenly_add_quick_test(<target> <TestName> FILE <file.qml> LABELS ...)
function(wrenly_add_quick_test target name)
  cmake_parse_arguments(ARG "" "FILE;TIMEOUT" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> -input ${ARG_FILE})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;LC_ALL=C.UTF-8")
endfunction()
