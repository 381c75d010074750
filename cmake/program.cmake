# Quillon.exe: the window around the logic and the platform layer, the same
# libraries the tests link, and its start (process_start.cpp), which
# restricts the DLL search before anything else runs.
quillon_window_program(Quillon window/process_start.cpp window/library_search.cpp)

if(QUILLON_EXE_DIR)
  set_target_properties(Quillon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILLON_EXE_DIR})
endif()
set(QUILLON_PROGRAM_UNDER_TEST $<TARGET_FILE:Quillon>)

# Where the exe's bytes come from, for scripts/bench.
target_link_options(Quillon PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/Quillon.map)
