/*
 * Keeps a memory device context with a 32-bit bitmap selected into it, so that whatever GDI draws
 * there can be read straight from memory. screen_pixels copies a screen area into such a canvas
 * and returns its pixels.
 */
#include "tests/support/canvas.h"

#include "platform/handles_win32.h"

namespace quillon::testing {

canvas::canvas(int width, int height) : width_(width), height_(height) {
    const platform::unique_screen_dc screen(::GetDC(nullptr));
    memory_ = ::CreateCompatibleDC(screen.get());
    BITMAPINFO info{};
    // The negative height makes row 0 the top row; at 32 bits a row has no padding, so width times
    // height covers the bitmap.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const DWORD*>(bits);
    old_bitmap_ = ::SelectObject(memory_, bitmap_);
}

// The old bitmap goes back first, because GDI does not delete a bitmap properly while it is
// selected.
canvas::~canvas() {
    ::SelectObject(memory_, old_bitmap_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(memory_);
}

// GDI batches drawing calls, so the flush must come before the memory is read.
std::vector<DWORD> canvas::pixels() const {
    ::GdiFlush();
    if (!bits_) return {};
    return std::vector<DWORD>(bits_, bits_ + static_cast<std::size_t>(width_) * height_);
}

std::vector<DWORD> screen_pixels(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return {};
    const canvas copy(width, height);
    const platform::unique_screen_dc screen(::GetDC(nullptr));
    ::BitBlt(copy.dc(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY);
    return copy.pixels();
}

}  // namespace quillon::testing
