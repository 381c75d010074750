// The stack protector's guard value and its failure, the program's own. The
// compiler puts a copy of the guard below the return address of every
// function with a local array or a local whose address is taken, and checks
// it on the way out. The guard is chosen at random when the program starts,
// so an overflow cannot write it back unchanged. A changed copy means the
// stack can no longer be trusted: the program ends at once, as Windows' own
// stack cookies do, running no handler and showing nothing (the toolchain's
// library would write to a console this program lacks, then crash into the
// error reporting dialog).
#include "window/stack_guard.h"

#include "platform/handles_win32.h"
#include "window/system_function.h"

#include <windows.h>

#include <string_view>

namespace {

constexpr UINT stack_buffer_overrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

// In the image until the program starts, so known to anyone: never kept.
constexpr std::uintptr_t built_in_guard = static_cast<std::uintptr_t>(0x2B992DDFA23249D6ull);

bool usable_guard(std::uintptr_t guard) { return guard != 0 && guard != built_in_guard; }

// The full path of a file in System32 (SysWOW64 for a 32-bit program on
// 64-bit Windows, by the file system's redirection); false where it would
// not fit.
bool system32_path(std::wstring_view file, wchar_t (&path)[MAX_PATH]) {
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + file.size() >= MAX_PATH) return false;
    path[length] = L'\\';
    file.copy(path + length + 1, file.size());
    path[length + 1 + file.size()] = L'\0';
    return true;
}

}  // namespace

extern "C" {

// Any value until the program starts: see choose_stack_guard.
std::uintptr_t __stack_chk_guard = built_in_guard;

[[noreturn]] void __stack_chk_fail() {
    ::TerminateProcess(::GetCurrentProcess(), stack_buffer_overrun);
    ::ExitProcess(stack_buffer_overrun);  // not reached
}

}  // extern "C"

namespace quillon::window {

std::uintptr_t mixed_stack_guard() {
    std::uint64_t mixed = 0;
    // Each part is folded in and spread over all 64 bits (a multiply and a
    // shift), so parts that differ only in their low bits still change the
    // whole guard, the 32-bit one too.
    const auto fold_in = [&mixed](std::uint64_t part) {
        mixed = (mixed ^ part) * 0x9E3779B97F4A7C15ull;
        mixed ^= mixed >> 31;
    };
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    fold_in(std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime);
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    fold_in(static_cast<std::uint64_t>(counter.QuadPart));
    fold_in(::GetTickCount());
    fold_in(std::uint64_t{::GetCurrentProcessId()} << 32 | ::GetCurrentThreadId());
    fold_in(reinterpret_cast<std::uintptr_t>(&mixed));  // where ASLR put the stack
    auto guard = static_cast<std::uintptr_t>(mixed ^ (mixed >> 32));
    // One value in 2^32 (2^64): step off the two it must never be.
    while (!usable_guard(guard)) guard += 0x5A5A5A5Bu;
    return guard;
}

// RtlGenRandom (advapi32's SystemFunction036) is forwarded out of the
// KnownDLLs, to cryptbase (library_search.h): it is looked up, never
// imported, and where the search still starts in the exe's folder, only
// once cryptbase is loaded by its full System32 path, so that the forwarder
// finds it loaded. Where System32 has none (XP and Vista, whose advapi32
// holds the function itself), the mix is taken instead.
std::uintptr_t random_stack_guard(bool search_restricted) {
    platform::unique_module forward_target;
    if (!search_restricted) {
        wchar_t path[MAX_PATH];
        if (!system32_path(L"cryptbase.dll", path)) return 0;
        forward_target.reset(::LoadLibraryW(path));
        if (!forward_target) return 0;
    }
    const platform::unique_module advapi32(::LoadLibraryW(L"advapi32.dll"));
    const auto generate = find_function<BOOLEAN(WINAPI*)(PVOID, ULONG)>(advapi32.get(), "SystemFunction036");
    std::uintptr_t guard = 0;
    if (!generate || !generate(&guard, sizeof(guard)) || !usable_guard(guard)) return 0;
    return guard;
}

void choose_stack_guard(bool search_restricted) {
    std::uintptr_t chosen = random_stack_guard(search_restricted);
    if (chosen == 0) chosen = mixed_stack_guard();
    __stack_chk_guard = chosen;
}

}  // namespace quillon::window
