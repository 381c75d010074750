// The baseline for start-up: the least a Win32 program does to open a window
// and wait for input.
#include <windows.h>

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"EmptyWindow";
    ::RegisterClassW(&window_class);
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"EmptyWindow", L"Empty",
                                          WS_CAPTION | WS_SYSMENU, 677, 440, 232, 268, nullptr,
                                          nullptr, instance, nullptr);
    ::ShowWindow(window, show_command);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
