// A function of a system DLL, looked up at run time: for functions newer than
// the oldest Windows the program runs on, and for those that Windows forwards
// out of a KnownDLL (see library_search.h).
#pragma once

#include <windows.h>

namespace quillon::window {

// Empty when the module is missing or does not export the name.
template <typename Function>
Function find_function(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace quillon::window
