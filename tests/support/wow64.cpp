/*
 * Looks up the WOW64 functions in kernel32 at run time and uses them to turn System32 redirection
 * off and back on for the calling thread. Each file operation of native_system_file holds a
 * native_file_view, so redirection is off for that operation alone.
 */
#include "tests/support/wow64.h"

namespace quillon::testing {
namespace {

// Declared for XP x64 and later only; the build targets XP.
template <typename Function>
Function kernel32(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

bool under_wow64() {
    BOOL wow64 = FALSE;
    const auto query = kernel32<BOOL(WINAPI*)(HANDLE, PBOOL)>("IsWow64Process");
    // Where kernel32 lacks the function, query is null and the answer is false.
    return query && query(::GetCurrentProcess(), &wow64) && wow64;
}

native_file_view::native_file_view() {
    if (const auto turn_off = kernel32<BOOL(WINAPI*)(PVOID*)>("Wow64DisableWow64FsRedirection")) {
        turn_off(&redirection_);
    }
}

native_file_view::~native_file_view() {
    if (const auto turn_on = kernel32<BOOL(WINAPI*)(PVOID)>("Wow64RevertWow64FsRedirection")) {
        turn_on(redirection_);
    }
}

native_system_file::native_system_file(const std::filesystem::path& path) : path_(path) {
    const native_file_view native;
    file_.emplace(path);
}

native_system_file::~native_system_file() {
    const native_file_view native;
    // Reset by hand while native is alive: members are destroyed after this body, when redirection
    // is back and the same path would mean SysWOW64.
    file_.reset();
}

bool native_system_file::exists() const {
    const native_file_view native;
    return std::filesystem::exists(path_);
}

}  // namespace quillon::testing
