# Quillon.exe: the window around the logic.
add_executable(Quillon WIN32
  window/banner.cpp
  window/form1.cpp
  window/layout.cpp
  window/main.cpp
  $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:window/terminate_handler.cpp>
  window/quillon.rc)
target_include_directories(Quillon PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window)
target_link_libraries(Quillon PRIVATE quillon_platform comctl32 gdi32 user32)
set_source_files_properties(window/quillon.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/window/quillon.manifest;${CMAKE_CURRENT_SOURCE_DIR}/window/banner.jpg")

if(NOT MSVC)
  # The resource script is UTF-8; windres ignores its code_page pragma.
  set_property(SOURCE window/quillon.rc APPEND PROPERTY COMPILE_OPTIONS --codepage=65001)
  # Windows XP SP3 is the oldest system the program loads on.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(Quillon PRIVATE -Wl,--major-subsystem-version,5,--minor-subsystem-version,1
                                        -Wl,--major-os-version,5,--minor-os-version,1)
  endif()
  # No libgcc or libstdc++ DLLs beside the exe.
  target_link_options(Quillon PRIVATE -static-libgcc -static-libstdc++)
else()
  target_link_options(Quillon PRIVATE /MANIFEST:NO)
endif()

if(QUILLON_EXE_DIR)
  set_target_properties(Quillon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILLON_EXE_DIR})
endif()
