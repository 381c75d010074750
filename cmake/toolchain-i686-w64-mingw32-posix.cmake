# The Windows tests of the release: 32-bit like it, with the posix thread
# model that GoogleTest's std::mutex needs. They drive the release exe that
# the win32 preset builds; nothing built here is shipped.
set(quillon_mingw_target i686-w64-mingw32)
set(quillon_mingw_threads posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
