// Built like the program (no exceptions, with its quiet failure handlers):
// runs into the failure its argument names, the way the program would.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "length") == 0) {
        std::u16string text(u"x");
        text.resize(text.max_size() + 1);  // a length the string cannot have
    } else if (std::strcmp(command_line, "memory") == 0) {
        // Half the address space and one byte more: no process can have it.
        volatile std::size_t too_much = static_cast<std::size_t>(-1) / 2 + 1;
        void* volatile block = ::operator new(too_much);
        ::operator delete(block);
    }
    return 0;
}
