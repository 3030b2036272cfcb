# AddressSanitizer and UndefinedBehaviorSanitizer over the program and every test, in a build
# folder of their own (tools/run_tests.sh uses build-sanitizers/). Without optimisation: the
# optimiser spends longest on the checks UndefinedBehaviorSanitizer adds (every file compiles in
# about half the time of -O1), and the tests, which mostly wait on Qt and on files, barely slow
# down. Include before any target is defined; call wrenly_link_sanitizer_defaults() once every
# target is.
include(${CMAKE_CURRENT_LIST_DIR}/WrenlyTargets.cmake)

option(WRENLY_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(WRENLY_SANITIZERS)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-O0> -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every program gets the runtime options and the leak suppressions of
# testing/sanitizers/sanitizer_defaults.cpp.
function(wrenly_link_sanitizer_defaults)
  if(NOT WRENLY_SANITIZERS)
    return()
  endif()
  add_library(wrenly_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/testing/sanitizers/sanitizer_defaults.cpp)
  set_target_properties(wrenly_sanitizer_defaults PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_compile_definitions(wrenly_sanitizer_defaults PRIVATE
    WRENLY_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/testing/sanitizers/lsan.supp")
  wrenly_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:wrenly_sanitizer_defaults>)
    endif()
  endforeach()
endfunction()
