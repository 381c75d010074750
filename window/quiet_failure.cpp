// The program is built without C++ exceptions: it catches none, and one that
// escaped a window procedure would have to unwind through user32's frames,
// which is undefined. So the few places where the standard library would
// throw (memory exhausted, a length out of range) end the process here, at
// once and quietly: a GUI program has nowhere to print, and abort() can put
// up the C runtime's "Runtime Error" box. A nonzero exit code is the only
// trace. Defining these also keeps libstdc++'s exception classes, its
// unwinder and their string instantiations out of the exe.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Every case is a size the program cannot hold: it says so in its exit code
// (abort() would give 3).
constexpr UINT failure_exit_code = ERROR_NOT_ENOUGH_MEMORY;

[[noreturn]] void end_quietly() {
    ::TerminateProcess(::GetCurrentProcess(), failure_exit_code);
    ::ExitProcess(failure_exit_code);  // not reached
}

void* allocate(std::size_t size) {
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    end_quietly();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// What libstdc++'s containers and strings call where they would throw.
namespace std {
[[noreturn]] void __throw_bad_alloc() { end_quietly(); }
[[noreturn]] void __throw_bad_array_new_length() { end_quietly(); }
[[noreturn]] void __throw_length_error(const char*) { end_quietly(); }
[[noreturn]] void __throw_logic_error(const char*) { end_quietly(); }
[[noreturn]] void __throw_out_of_range(const char*) { end_quietly(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { end_quietly(); }
}  // namespace std
