#include "window/layout.h"

#include <algorithm>

namespace quillon::window {

screen_dpi current_dpi() {
    screen_dpi dpi;
    if (const HDC screen = ::GetDC(nullptr)) {
        dpi.x = ::GetDeviceCaps(screen, LOGPIXELSX);
        dpi.y = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    return dpi;
}

RECT to_pixels(const twips_rect& rect, const screen_dpi& dpi) {
    const int left = to_pixels(rect.left, dpi.x);
    const int top = to_pixels(rect.top, dpi.y);
    return {left, top, left + to_pixels(rect.width, dpi.x), top + to_pixels(rect.height, dpi.y)};
}

namespace {

// Shifts [low, high) into [min, max) where it fits; where it cannot fit,
// its start goes to min so the caption stays reachable.
void shift_into(LONG& low, LONG& high, LONG min, LONG max) {
    const LONG size = high - low;
    const LONG start = std::max(min, std::min(low, max - size));
    low = start;
    high = start + size;
}

}  // namespace

RECT window_placement(DWORD style, DWORD ex_style, const screen_dpi& dpi) {
    RECT rect = to_pixels(
        {client_left_twips, client_top_twips, client_width_twips, client_height_twips}, dpi);
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        shift_into(rect.left, rect.right, work.left, work.right);
        shift_into(rect.top, rect.bottom, work.top, work.bottom);
    }
    return rect;
}

}  // namespace quillon::window
