// Built like the program (no exceptions, with its quiet failure handlers and
// its stack guard): runs into the failure its argument names, the way the
// program would; "guard" ends with the stack guard it was given as exit code,
// "fallback" with one the guard's fallback mixes, as where no generator
// answers; "restricted" with the system generator's guard as the program
// reaches it after restricting the DLL search (0 where it gives none).
// "unrestricted" first puts the exe's folder back at the head of the search,
// as on a Windows where it cannot be restricted, then ends with the guard
// as the program reaches it there; "by-name", its control, loads the
// generator's DLL by its name in that search instead, ending with 1 when it
// loads. "unrestricted-start" chooses the guard as the program's start does
// where the search cannot be restricted, and ends with the guard chosen.
#include "window/stack_guard.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

// Writes past the end of a local array, as an overflow would.
__attribute__((noinline)) void overrun(std::size_t count) {
    char buffer[8];
    volatile char* const write = buffer;
    for (std::size_t i = 0; i < count; ++i) write[i] = 'x';
}

// The search as it is where SetDefaultDllDirectories cannot restrict it: the
// exe's folder first.
void search_the_exe_folder_first() {
    constexpr DWORD load_library_search_default_dirs = 0x00001000;
    const auto set_default = reinterpret_cast<BOOL(WINAPI*)(DWORD)>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set_default) set_default(load_library_search_default_dirs);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "length") == 0) {
        std::u16string text(u"x");
        text.resize(text.max_size() + 1);  // a length the string cannot have
    } else if (std::strcmp(command_line, "memory") == 0) {
        // Half the address space and one byte more: no process can have it.
        volatile std::size_t too_much = static_cast<std::size_t>(-1) / 2 + 1;
        void* volatile block = ::operator new(too_much);
        ::operator delete(block);
    } else if (std::strcmp(command_line, "stack") == 0) {
        volatile std::size_t far_past_the_end = 64;
        overrun(far_past_the_end);
    } else if (std::strcmp(command_line, "guard") == 0) {
        return static_cast<int>(__stack_chk_guard & 0x7FFFFFFF);
    } else if (std::strcmp(command_line, "fallback") == 0) {
        return static_cast<int>(quillon::window::mixed_stack_guard() & 0x7FFFFFFF);
    } else if (std::strcmp(command_line, "restricted") == 0) {
        return static_cast<int>(quillon::window::random_stack_guard(true) & 0x7FFFFFFF);
    } else if (std::strcmp(command_line, "unrestricted") == 0) {
        search_the_exe_folder_first();
        return static_cast<int>(quillon::window::random_stack_guard(false) & 0x7FFFFFFF);
    } else if (std::strcmp(command_line, "unrestricted-start") == 0) {
        search_the_exe_folder_first();
        quillon::window::choose_stack_guard(false);
        // Never returns through this function, whose own copy of the guard
        // is the one just replaced.
        ::ExitProcess(static_cast<UINT>(__stack_chk_guard & 0x7FFFFFFF));
    } else if (std::strcmp(command_line, "by-name") == 0) {
        search_the_exe_folder_first();
        return ::LoadLibraryW(L"cryptbase.dll") ? 1 : 0;
    }
    return 0;
}
