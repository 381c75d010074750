// A stand-in for a trojan's process: idles in a message loop until it is
// ended. Being idle is its readiness signal (WaitForInputIdle returns).
// With the argument "hang" it stands in for a program that hangs instead:
// it shows a window and never answers it (for ten minutes at most).
// With "guarded" it first denies everyone the right to end it, as a trojan
// guarding itself does: no one can open it to end it, though the handle its
// starter got from CreateProcess keeps every right, so a test can still end
// it.
#include <windows.h>
#include <sddl.h>

#include <cstring>

namespace {

// Everyone: not PROCESS_TERMINATE (1), every other right.
bool deny_ending_to_everyone() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x1;;;WD)(A;;0x1fffff;;;WD)",
                                                                 SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    const BOOL set = ::SetKernelObjectSecurity(::GetCurrentProcess(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    return set != FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "hang") == 0) {
        const HWND window = ::CreateWindowExW(0, L"STATIC", L"hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                              0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ::Sleep(600000);
        ::DestroyWindow(window);
        return 0;
    }
    // Never idle unguarded: a stand-in that could not guard itself ends.
    if (std::strcmp(command_line, "guarded") == 0 && !deny_ending_to_everyone()) return 1;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
