#include "window/library_search.h"

#include "window/system_function.h"

namespace quillon::window {
namespace {

constexpr DWORD load_library_search_system32 = 0x00000800;

}  // namespace

bool restrict_library_search() {
    // Both are newer than the oldest Windows the program runs on, so they are
    // looked up rather than imported.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    bool restricted = false;
    if (const auto set_default = find_function<BOOL(WINAPI*)(DWORD)>(kernel32, "SetDefaultDllDirectories")) {
        restricted = set_default(load_library_search_system32) != FALSE;
    }
    // An empty string takes the current folder out of the search (XP SP1 on).
    if (const auto set_directory = find_function<BOOL(WINAPI*)(LPCWSTR)>(kernel32, "SetDllDirectoryW")) {
        set_directory(L"");
    }
    return restricted;
}

}  // namespace quillon::window
