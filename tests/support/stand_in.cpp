// A stand-in for a trojan's process: idles in a message loop until it is
// ended. Being idle is its readiness signal (WaitForInputIdle returns).
// With the argument "hang" it stands in for a program that hangs instead:
// it shows a window and never answers it (for ten minutes at most).
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "hang") == 0) {
        const HWND window = ::CreateWindowExW(0, L"STATIC", L"hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                              0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ::Sleep(600000);
        ::DestroyWindow(window);
        return 0;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
