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

namespace {

constexpr UINT stack_buffer_overrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

// In the image until the program starts, so known to anyone: never kept.
constexpr std::uintptr_t built_in_guard = static_cast<std::uintptr_t>(0x2B992DDFA23249D6ull);

bool usable_guard(std::uintptr_t guard) { return guard != 0 && guard != built_in_guard; }

// RtlGenRandom, as advapi32 calls it. It is looked up, not imported: from
// Windows 7 on advapi32 forwards it to cryptbase, not a KnownDLL, which the
// loader would otherwise take from the exe's folder before the program runs.
bool random_guard(std::uintptr_t& guard) {
    const quillon::platform::unique_module advapi32(::LoadLibraryW(L"advapi32.dll"));
    const auto generate = quillon::window::find_function<BOOLEAN(WINAPI*)(PVOID, ULONG)>(
        advapi32.get(), "SystemFunction036");
    return generate && generate(&guard, sizeof(guard)) && usable_guard(guard);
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

void choose_stack_guard() {
    std::uintptr_t chosen = 0;
    if (!random_guard(chosen)) chosen = mixed_stack_guard();
    __stack_chk_guard = chosen;
}

}  // namespace quillon::window
