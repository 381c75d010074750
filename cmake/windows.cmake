# The Windows side: the platform layer, the program and its resources.
enable_language(RC)

# Windows XP is the oldest system the program runs on.
set(quillon_windows_definitions
  _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600
  WIN32_LEAN_AND_MEAN NOMINMAX)

if(NOT MSVC)
  # Everything in the exe: it must need nothing beyond Windows' own DLLs.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-static -Wl,--gc-sections)
  if(CMAKE_BUILD_TYPE MATCHES "Release|MinSizeRel")
    add_link_options(-s)
  endif()
endif()

add_library(quillon_platform STATIC
  platform/machine_win32.cpp
  platform/shell_registry_win32.cpp
  platform/text_win32.cpp)
target_compile_definitions(quillon_platform PUBLIC ${quillon_windows_definitions})
target_include_directories(quillon_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillon_platform PUBLIC quillon_logic ole32 oleaut32 shlwapi uuid)

include(cmake/program.cmake)
