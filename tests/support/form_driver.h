// Drives the real Quillon.exe from outside, as a user would: finds its
// window, reads its controls, types and clicks, and looks at the pixels.
#pragma once

#include "tests/support/machine_fixture.h"
#include "window/resource_ids.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

enum class ink { none, red, blue, black, other };

class form_driver {
public:
    // Starts the program, with the launcher's show state when one is given,
    // and waits until its window is shown and idle.
    explicit form_driver(const std::filesystem::path& exe,
                         std::optional<WORD> show_state = std::nullopt);
    ~form_driver();
    form_driver(const form_driver&) = delete;
    form_driver& operator=(const form_driver&) = delete;

    HWND form() const { return form_; }
    const scoped_process& process() const { return process_; }
    // A control by its id (QUILLON_ID_...).
    HWND control(int id) const { return ::GetDlgItem(form_, id); }
    HWND check_button() const { return control(QUILLON_ID_C1); }
    HWND known_trojans() const { return control(QUILLON_ID_TEXT1); }
    HWND log_box() const { return control(QUILLON_ID_TEXT2); }
    HWND remove_button() const { return control(QUILLON_ID_C2); }
    HWND banner() const { return control(QUILLON_ID_IMAGE1); }
    HWND focus() const;
    // The log's text now.
    std::wstring log_text() const { return text(log_box()); }
    // True while the window answers messages.
    bool responsive() const;

    static std::wstring text(HWND window);
    static std::wstring class_name(HWND window);
    // The window's rectangle in its parent's client coordinates.
    RECT rect_in_parent(HWND window) const;

    void press_key(WORD key, bool with_shift = false);
    void click(HWND control);
    // Waits until the log shows the text; false when it does not in time.
    bool wait_for_log(std::wstring_view expected) const;
    // The colour the log's text is drawn in, from the screen's pixels.
    ink log_ink() const;
    // Saves what the screen shows of the window as a BMP file.
    void save_screenshot(const std::filesystem::path& file) const;

private:
    void bring_to_front();

    scoped_process process_;
    HWND form_ = nullptr;
};

}  // namespace quillon::testing
