# Each target's files are compiled in batches of sixteen, one compiler run per batch: the
# headers, and the templates and coroutines they instantiate, are then parsed and generated once
# per batch instead of once per file, about a third of the compile time. A file's own helpers
# therefore need names no other file of its target uses.
#
# The QML compiler's C++ differs from run to run (the order of its local variables), so its
# files are batched apart from ours: otherwise every batch holding one would miss the compiler
# cache in a fresh clone. Call wrenly_group_unity_batches() once every target is defined.
include(${CMAKE_CURRENT_LIST_DIR}/WrenlyTargets.cmake)

set(CMAKE_UNITY_BUILD ON)
set(WRENLY_UNITY_BATCH_SIZE 16)
# GCC takes every file of a batch but the first for a header, and warns when a coroutine frame
# there holds one of the file's own types.
add_compile_options(-Wno-subobject-linkage)

function(wrenly_group_unity_batches)
  wrenly_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(sources ${target} SOURCES)
    if(NOT unity OR NOT sources)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(count_own 0)
    set(count_qml 0)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      get_source_file_property(skipped ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(skipped)
        continue()
      endif()
      if(source MATCHES "/\\.rcc/qmlcache/")
        set(kind qml)
      else()
        set(kind own)
      endif()
      math(EXPR batch "${count_${kind}} / ${WRENLY_UNITY_BATCH_SIZE}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${kind}_${batch})
      math(EXPR count_${kind} "${count_${kind}} + 1")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()
