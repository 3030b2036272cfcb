# One test executable per area; each QtTest class inside it is its own CTest test,
# selected by class name, so labels work per class and a failure names its class.
#
#   wrenly_add_test_executable(<target> SOURCES ... LIBRARIES ...)
#   wrenly_add_test(<target> <TestClass> LABELS ... [XVFB] [KEYRING] [WEBENGINE] [TIMEOUT s])
#
# WEBENGINE marks a test that starts QtWebEngine's browser inside the test process.

set(WRENLY_TESTING_DIR "${CMAKE_CURRENT_LIST_DIR}/../testing")

function(wrenly_add_test_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE wrenly_testing ${ARG_LIBRARIES})
endfunction()

# The time limit and environment every test gets; `display` is ON where the test brings its own
# X server, so Qt's platform is left to find it.
function(wrenly_set_test_properties name labels timeout display)
  if(NOT timeout)
    set(timeout 120)
  endif()
  if(WRENLY_SANITIZERS)
    # Instrumented code runs a few times slower.
    math(EXPR timeout "${timeout} * 3")
  endif()
  set(env "TZ=Asia/Shanghai" "LC_ALL=C.UTF-8")
  if(NOT display)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
endfunction()

function(wrenly_add_test target cls)
  cmake_parse_arguments(ARG "XVFB;KEYRING;WEBENGINE" "TIMEOUT" "LABELS" ${ARGN})
  set(cmd $<TARGET_FILE:${target}> ${cls})
  if(ARG_KEYRING)
    set(cmd bash ${WRENLY_TESTING_DIR}/run_with_keyring.sh ${cmd})
  endif()
  if(ARG_XVFB)
    set(cmd bash ${WRENLY_TESTING_DIR}/run_with_xvfb.sh ${cmd})
  endif()
  add_test(NAME ${cls} COMMAND ${cmd})
  set(extra)
  if(ARG_WEBENGINE)
    # QtWebEngine refuses to start its sandbox as root; only tests run it without. Under
    # AddressSanitizer, Chromium's own code (uninstrumented; ours never) deletes objects through
    # a pointer whose static type has another size.
    list(APPEND extra QTWEBENGINE_DISABLE_SANDBOX=1 ASAN_OPTIONS=new_delete_type_mismatch=0)
  endif()
  wrenly_set_test_properties(${cls} "${ARG_LABELS}" "${ARG_TIMEOUT}" "${ARG_XVFB}" ${extra})
endfunction()

# One Qt Quick Test file as its own CTest test, run offscreen by an executable
# whose main calls quick_test_main:
#
#   wrenly_add_quick_test(<target> <TestName> FILE <file.qml> LABELS ...)
function(wrenly_add_quick_test target name)
  cmake_parse_arguments(ARG "" "FILE;TIMEOUT" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> -input ${ARG_FILE})
  wrenly_set_test_properties(${name} "${ARG_LABELS}" "${ARG_TIMEOUT}" OFF)
endfunction()
