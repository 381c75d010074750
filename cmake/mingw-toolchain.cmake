# What the three MinGW-w64 toolchain files share. Each sets the target
# (quillon_mingw_target: i686-w64-mingw32 or x86_64-w64-mingw32) and the
# thread model (quillon_mingw_threads: win32 or posix), then includes this.
set(CMAKE_SYSTEM_NAME Windows)
if(quillon_mingw_target MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
set(CMAKE_C_COMPILER ${quillon_mingw_target}-gcc-${quillon_mingw_threads})
set(CMAKE_CXX_COMPILER ${quillon_mingw_target}-g++-${quillon_mingw_threads})
set(CMAKE_RC_COMPILER ${quillon_mingw_target}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${quillon_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# CTest runs the Windows tests under Wine, each in a prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
