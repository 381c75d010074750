// A stand-in for a trojan's process: idles in a message loop until it is
// ended. Being idle is its readiness signal (WaitForInputIdle returns).
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
