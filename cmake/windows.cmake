# The Windows side: the platform layer, the program and its resources.
enable_language(RC)

# Windows XP is the oldest system the program runs on. UNICODE stays
# undefined on purpose: the file tests, the deletion and the process record
# are the ANSI ones (PathFileExistsA, DeleteFileA, PROCESSENTRY32 with its
# 260-byte szExeFile), converted at the call; everything else names its W
# function explicitly.
set(quillon_windows_definitions
  _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600
  WIN32_LEAN_AND_MEAN NOMINMAX)

# The platform layer, as the program ships it and the tests use it.
quillon_shipped_library(quillon_platform
  SOURCES platform/machine_win32.cpp platform/shell_registry_win32.cpp platform/text_win32.cpp
  DEFINITIONS ${quillon_windows_definitions}
  LIBRARIES quillon_logic ole32 oleaut32 shlwapi)

# Name and version for the resource script and the tests.
set(quillon_generated_dir ${CMAKE_BINARY_DIR}/generated)
configure_file(window/version.h.in ${quillon_generated_dir}/version.h @ONLY)
configure_file(window/quillon.manifest.in ${quillon_generated_dir}/quillon.manifest @ONLY)

# The program to test: this tree's own, or another build's given here.
set(QUILLON_PROGRAM_UNDER_TEST "" CACHE FILEPATH
    "The Quillon.exe the Windows tests drive (empty: the one this tree builds)")
if(NOT QUILLON_PROGRAM_UNDER_TEST)
  include(cmake/program.cmake)
endif()
