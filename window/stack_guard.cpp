// The stack protector's guard value and its failure, the program's own. The
// compiler puts a copy of the guard below the return address of every
// function with a local array or a local whose address is taken, and checks
// it on the way out. The guard is chosen at random when the program starts,
// so an overflow cannot write it back unchanged. A changed copy means the
// stack can no longer be trusted: the program ends at once, as Windows' own
// stack cookies do, running no handler and showing nothing (the toolchain's
// library would write to a console this program lacks, then crash into the
// error reporting dialog).
#include <windows.h>
#include <ntsecapi.h>

#include <cstdint>

namespace {

constexpr UINT stack_buffer_overrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

}  // namespace

extern "C" {

// Any value until the program starts: see choose_stack_guard.
std::uintptr_t __stack_chk_guard = static_cast<std::uintptr_t>(0x2B992DDFA23249D6ull);

[[noreturn]] void __stack_chk_fail() {
    ::TerminateProcess(::GetCurrentProcess(), stack_buffer_overrun);
    ::ExitProcess(stack_buffer_overrun);  // not reached
}

}  // extern "C"

namespace {

// Runs among the static constructors, before WinMain, when no protected
// function is on the stack to find the guard changed under it; itself
// unprotected for the same reason.
__attribute__((constructor, no_stack_protector)) void choose_stack_guard() {
    std::uintptr_t chosen = 0;
    if (::RtlGenRandom(&chosen, sizeof(chosen)) && chosen != 0) __stack_chk_guard = chosen;
}

}  // namespace
