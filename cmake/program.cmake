# Quillon.exe: the window around the logic and the platform layer, the same
# libraries the tests link.
add_executable(Quillon WIN32
  window/banner.cpp
  window/form1.cpp
  window/layout.cpp
  window/main.cpp
  window/quiet_failure.cpp
  window/quillon.rc
  window/stack_guard.cpp
  window/system_libraries.cpp)
target_compile_options(Quillon PRIVATE ${quillon_program_flags})
target_include_directories(Quillon PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/window ${quillon_generated_dir})
# Only KnownDLLs are imported: see window/system_libraries.h.
target_link_libraries(Quillon PRIVATE quillon_platform advapi32 gdi32 user32)
set_source_files_properties(window/quillon.rc PROPERTIES
  OBJECT_DEPENDS "${quillon_generated_dir}/quillon.manifest;${quillon_generated_dir}/version.h;${CMAKE_CURRENT_SOURCE_DIR}/window/banner.jpg")
# The resource script is UTF-8; windres ignores its code_page pragma.
set_property(SOURCE window/quillon.rc APPEND PROPERTY COMPILE_OPTIONS --codepage=65001)

# Windows XP SP3 is the oldest system the program loads on.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(Quillon PRIVATE -Wl,--major-subsystem-version,5,--minor-subsystem-version,1
                                      -Wl,--major-os-version,5,--minor-os-version,1)
endif()

if(QUILLON_EXE_DIR)
  set_target_properties(Quillon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILLON_EXE_DIR})
endif()
set(QUILLON_PROGRAM_UNDER_TEST $<TARGET_FILE:Quillon>)

# Where the exe's bytes come from, for scripts/bench.
target_link_options(Quillon PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/Quillon.map)
