// A 32-bit top-down bitmap to draw on or copy the screen into, and read back
// as 0x00RRGGBB pixels, row by row.
#pragma once

#include <windows.h>

#include <vector>

namespace quillon::testing {

class canvas {
public:
    canvas(int width, int height);
    ~canvas();
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    HDC dc() const { return memory_; }
    int width() const { return width_; }
    std::vector<DWORD> pixels() const;

private:
    int width_, height_;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
    const DWORD* bits_ = nullptr;
};

// The screen's pixels under a rectangle (screen coordinates).
std::vector<DWORD> screen_pixels(const RECT& area);

}  // namespace quillon::testing
