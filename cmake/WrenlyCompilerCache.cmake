# The compiler cache, set before project() so every compile goes through it.
#
# Its keys hold paths relative to the clone and not the clone's folder itself, so a clone in
# another folder (a CI checkout, a second work tree) reuses what an earlier build compiled. The
# settings travel with each compile command, so they hold for `cmake --build` run by hand too.
# The sloppiness lets the precompiled headers be cached: a freshly made .gch is newer than the
# compile that reads it, and its defines and time macros cannot be seen through it. The inode
# cache remembers the hash of each header by its inode, so the large precompiled headers are
# hashed once per build instead of once per file (a cache hit then costs nearly nothing).
find_program(CCACHE_PROGRAM ccache)
find_program(WRENLY_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND WRENLY_ENV_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
    ${WRENLY_ENV_PROGRAM}
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_INODECACHE=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
endif()
