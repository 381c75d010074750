// The window's design, in twips as it was drawn, and its conversion to
// pixels at the screen's DPI.
#pragma once

#include <windows.h>

namespace quillon::window {

inline constexpr int twips_per_inch = 1440;

struct twips_rect {
    int left, top, width, height;
};

// Client area, and where its top-left corner opens on the screen.
inline constexpr int client_width_twips = 3390;
inline constexpr int client_height_twips = 3660;
inline constexpr int client_left_twips = 10155;
inline constexpr int client_top_twips = 6600;

// Controls, relative to the client area.
inline constexpr twips_rect c1_rect{120, 1320, 1095, 375};
inline constexpr twips_rect text1_rect{120, 120, 3135, 1095};
inline constexpr twips_rect text2_rect{120, 1800, 3135, 1335};
inline constexpr twips_rect c2_rect{2160, 1320, 1095, 375};
inline constexpr twips_rect image1_rect{240, 3120, 3000, 450};

struct screen_dpi {
    int x = 96;
    int y = 96;
};

screen_dpi current_dpi();

inline int to_pixels(int twips, int dpi) { return ::MulDiv(twips, dpi, twips_per_inch); }
RECT to_pixels(const twips_rect& rect, const screen_dpi& dpi);

// The window's outer rectangle for the fixed client position, moved just
// enough to lie wholly inside the work area of the monitor it would open on
// when it does not fit there as designed.
RECT window_placement(DWORD style, DWORD ex_style, const screen_dpi& dpi);

}  // namespace quillon::window
