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


