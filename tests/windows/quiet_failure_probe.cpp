// Built like the program (no exceptions, with its quiet failure handlers):
// runs into the failure its argument names, the way the program would.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "length") == 0) {
        std::u16string text(u"x");
        text.resize(text.max_size() + 1);  // a length the string cannot have
    } else if (std::strcmp(command_line, "memory") == 0) {
        std::u16string text;
        volatile std::size_t half = 2;
        text.reserve(text.max_size() / half);  // a length it may have, more memory than there is
        return static_cast<int>(text.capacity() & 1);
    }
    return 0;
}
