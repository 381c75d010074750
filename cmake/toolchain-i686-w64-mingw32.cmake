# The release program: 32-bit Windows. The win32 thread model keeps the
# winpthread library (and its Vista-only imports) out of the exe.
set(quillon_mingw_target i686-w64-mingw32)
set(quillon_mingw_threads win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
