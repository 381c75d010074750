// The program's first line: a static constructor that runs before any other
// and before WinMain. The DLL search is restricted first, so that every DLL
// loaded from here on, the stack guard's generator's among them, comes from
// System32 (library_search.h); then the stack guard is chosen, while no
// protected function is on the stack to find it changed under it.
#include "window/library_search.h"
#include "window/stack_guard.h"

namespace {

__attribute__((constructor(101), no_stack_protector)) void start_process() {
    const bool search_restricted = quillon::window::restrict_library_search();
    quillon::window::choose_stack_guard(search_restricted);
}

}  // namespace
