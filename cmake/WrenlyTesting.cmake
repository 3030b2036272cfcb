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
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(WRENLY_SANITIZERS)
    # Instrumented code runs a few times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "TZ=Asia/Shanghai" "LC_ALL=C.UTF-8")
  if(ARG_XVFB)
    set(env "TZ=Asia/Shanghai" "LC_ALL=C.UTF-8")
  endif()
  if(ARG_WEBENGINE)
    # QtWebEngine refuses to start its sandbox as root; only tests run it without. Under
    # AddressSanitizer, Chromium's own code (uninstrumented; ours never) deletes objects through
    # a pointer whose static type has another size, and leaves memory behind at exit.
    list(APPEND env QTWEBENGINE_DISABLE_SANDBOX=1 ASAN_OPTIONS=new_delete_type_mismatch=0
      LSAN_OPTIONS=suppressions=${WRENLY_TESTING_DIR}/sanitizers/webengine_leaks.supp)
  endif()
  set_tests_properties(${cls} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()
