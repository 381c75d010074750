// The screen the window tests run on, and the design's twips in its pixels.
#pragma once

#include "platform/handles_win32.h"

#include <windows.h>

#include <cstdlib>
#include <ostream>

namespace quillon::testing {

// The screen's DPI, or the one QUILLON_TEST_DPI asked scripts/wine-run to
// set for the test program and all it starts.
inline int test_dpi() {
    static const int value = [] {
        if (const char* wanted = std::getenv("QUILLON_TEST_DPI")) return std::atoi(wanted);
        const platform::unique_screen_dc screen(::GetDC(nullptr));
        return ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    }();
    return value;
}

inline int px(int twips) { return ::MulDiv(twips, test_dpi(), 1440); }

// A window's client area on the screen.
struct client_area {
    LONG left, top, width, height;
    bool operator==(const client_area&) const = default;
};

inline client_area client_area_of(HWND window) {
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    RECT client{};
    ::GetClientRect(window, &client);
    return {origin.x, origin.y, client.right, client.bottom};
}

// Where the design puts the window's client area, and its size.
inline client_area designed_client_area() { return {px(10155), px(6600), px(3390), px(3660)}; }

// True where the desktop this program sees is not the screen's own pixels.
// Wine 10 takes the DPI of its screen for the monitor's: where the prefix's
// DPI is another, it gives a DPI-aware program a larger desktop (1920 x 1536
// at 144 DPI on a 1280 x 1024 screen of 96) and shows its windows scaled, so
// no capture of the screen holds the program's own pixels. scripts/wine-run
// gives the virtual screen the prefix's DPI, so that this is never so.
// (Windows does the same only on a monitor whose DPI is not the system's.)
inline bool desktop_is_scaled() {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    return ::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
           static_cast<int>(mode.dmPelsWidth) != ::GetSystemMetrics(SM_CXSCREEN);
}

inline std::ostream& operator<<(std::ostream& out, const client_area& area) {
    return out << area.width << " x " << area.height << " at " << area.left << ", " << area.top;
}

}  // namespace quillon::testing
