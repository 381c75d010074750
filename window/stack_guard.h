// The stack protector's guard value, the program's own (see stack_guard.cpp).
#pragma once

#include <cstdint>

namespace quillon::window {

// Sets the guard: from the system's random generator, or mixed where none
// answers. Runs once, right after the DLL search is restricted, with whether
// that succeeded, before any protected function is on the stack to find the
// guard changed under it (process_start.cpp), and is itself unprotected.
__attribute__((no_stack_protector)) void choose_stack_guard(bool search_restricted);

// The system's random generator's guard, or 0 where it does not answer or
// cannot be reached safely: where the search is not restricted, only
// through the generator's DLL loaded from System32 by its full path.
std::uintptr_t random_stack_guard(bool search_restricted);

// The guard where no generator answers: what Windows' own compilers mix into
// their stack cookie (the time, the counters, the process and thread, an
// address on the stack), spread over every bit. Never zero, and never the
// value the image holds until the program starts.
std::uintptr_t mixed_stack_guard();

}  // namespace quillon::window
