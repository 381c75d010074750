// Owners for the kernel, module, global memory and GDI handles the program
// holds, and the screen's device context.
#pragma once

#include "platform/unique_resource.h"

#include <windows.h>

namespace quillon::platform {

struct kernel_handle_traits {
    using value_type = HANDLE;
    static HANDLE invalid() noexcept { return nullptr; }
    static void close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

// For the calls that report failure as INVALID_HANDLE_VALUE, not null.
struct file_handle_traits {
    using value_type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

struct module_traits {
    using value_type = HMODULE;
    static HMODULE invalid() noexcept { return nullptr; }
    static void close(HMODULE module) noexcept { ::FreeLibrary(module); }
};

struct hglobal_traits {
    using value_type = HGLOBAL;
    static HGLOBAL invalid() noexcept { return nullptr; }
    static void close(HGLOBAL memory) noexcept { ::GlobalFree(memory); }
};

template <typename Object>
struct gdi_object_traits {
    using value_type = Object;
    static Object invalid() noexcept { return nullptr; }
    static void close(Object object) noexcept { ::DeleteObject(object); }
};

// The whole screen's device context, as GetDC(nullptr) gives it.
struct screen_dc_traits {
    using value_type = HDC;
    static HDC invalid() noexcept { return nullptr; }
    static void close(HDC dc) noexcept { ::ReleaseDC(nullptr, dc); }
};

using unique_handle = unique_resource<kernel_handle_traits>;
using unique_file_handle = unique_resource<file_handle_traits>;
using unique_module = unique_resource<module_traits>;
using unique_hglobal = unique_resource<hglobal_traits>;
using unique_font = unique_resource<gdi_object_traits<HFONT>>;
using unique_brush = unique_resource<gdi_object_traits<HBRUSH>>;
using unique_screen_dc = unique_resource<screen_dc_traits>;

}  // namespace quillon::platform
