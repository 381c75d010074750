#include "window/system_libraries.h"

namespace quillon::window {
namespace {

template <typename Function>
Function find_function(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                  : nullptr;
}

constexpr DWORD load_library_search_system32 = 0x00000800;

}  // namespace

void restrict_library_search() {
    // Both are newer than the oldest Windows the program runs on, so they are
    // looked up rather than imported.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (const auto set_default = find_function<BOOL(WINAPI*)(DWORD)>(kernel32, "SetDefaultDllDirectories")) {
        set_default(load_library_search_system32);
    }
    // An empty string takes the current folder out of the search (XP SP1 on).
    if (const auto set_directory = find_function<BOOL(WINAPI*)(LPCWSTR)>(kernel32, "SetDllDirectoryW")) {
        set_directory(L"");
    }
}

platform::unique_module load_common_controls() {
    // The manifest's activation context redirects this name to version 6.
    platform::unique_module common_controls(::LoadLibraryW(L"comctl32.dll"));
    // Windows XP applies the visual styles only after this call.
    if (const auto init = find_function<void(WINAPI*)()>(common_controls.get(), "InitCommonControls")) {
        init();
    }
    return common_controls;
}

}  // namespace quillon::window
