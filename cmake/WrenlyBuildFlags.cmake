# Compiler and linker settings shared by every target.

# Line tables and function names are enough for backtraces and sanitizer reports; full debug
# information would double the time spent generating code in every file. A Debug build keeps it.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# lld links the app and the test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld WRENLY_HAVE_LLD)
if(WRENLY_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()


# Each target's files are compiled in batches, one compiler run per batch: the headers, and the
# templates and coroutines they instantiate, are then parsed and generated once per batch instead
# of once per file, about a third of the compile time. A file's own helpers therefore need names
# no other file of its target uses.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
# GCC takes every file of a batch but the first for a header, and warns when a coroutine frame
# there holds one of the file's own types.
add_compile_options(-Wno-subobject-linkage)
