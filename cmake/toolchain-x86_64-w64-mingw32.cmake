# The 64-bit twin that runs under 64-bit Wine, with its tests. The posix
# thread model gives GoogleTest the std::mutex it needs; this exe is not
# shipped, so the Vista-only imports that brings do not matter.
set(quillon_mingw_target x86_64-w64-mingw32)
set(quillon_mingw_threads posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
