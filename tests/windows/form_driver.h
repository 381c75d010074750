// Drives the real Quillon.exe from outside, as a user would: finds its
// window, reads its controls, types and clicks, and looks at the pixels.
#pragma once

#include "machine_fixture.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

enum class ink { none, red, blue, black, other };

class form_driver {
public:
    // Starts the program and waits for its window.
    explicit form_driver(const std::filesystem::path& exe);
    ~form_driver();
    form_driver(const form_driver&) = delete;
    form_driver& operator=(const form_driver&) = delete;

    HWND form() const { return form_; }
    const scoped_process& process() const { return process_; }
    // The form's children in creation order, which is the tab order.
    std::vector<HWND> controls() const;
    HWND focus() const;

    static std::wstring text(HWND window);
    static std::wstring class_name(HWND window);
    // The window's rectangle in its parent's client coordinates.
    RECT rect_in_parent(HWND window) const;

    void press_key(WORD key, bool with_shift = false);
    void click(HWND control);
    // Waits until the control shows the text; false when it does not in time.
    bool wait_for_text(HWND control, std::wstring_view expected) const;
    // The colour the control's text is drawn in, from the screen's pixels.
    ink text_ink(HWND control) const;
    // Saves what the screen shows of the window as a BMP file.
    void save_screenshot(const std::filesystem::path& file) const;

private:
    void bring_to_front();

    scoped_process process_;
    HWND form_ = nullptr;
};

}  // namespace quillon::testing
