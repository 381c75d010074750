// A stand-in for a DLL that someone left beside a downloaded exe. Once loaded
// into a process it leaves a mark, "<its own path>.loaded", and does nothing
// else: it has none of the exports that the real DLL of its name has.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return TRUE;
    const std::wstring mark = std::wstring(path, length) + L".loaded";
    const HANDLE file = ::CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return TRUE;
}
