# moc reads every header it can reach through the include folders; through the compiler's own
# folders that is the whole standard library and every intrinsics header, about four fifths of
# the time of each run, and nothing in them changes what moc writes. Every target's automatic moc
# goes through a wrapper that leaves those folders out. Call wrenly_use_quick_moc() once every
# target is defined.
include(${CMAKE_CURRENT_LIST_DIR}/WrenlyTargets.cmake)

function(wrenly_use_quick_moc)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc OR NOT CMAKE_HOST_UNIX)
    return()
  endif()
  set(skipped "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND skipped "    \"-I${dir}\") ;;\n")
  endforeach()
  set(wrapper ${CMAKE_BINARY_DIR}/tools/moc)
  file(CONFIGURE OUTPUT ${wrapper} @ONLY CONTENT [=[#!/bin/sh
# Made by cmake/WrenlyMoc.cmake: moc without the compiler's own include folders.
for arg do
  shift
  case "$arg" in
@skipped@    *) set -- "$@" "$arg" ;;
  esac
done
exec "@moc@" "$@"
]=])
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  wrenly_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()
