// Drives the real Quillon.exe from outside, as a user would: finds its
// window, reads its controls, types and clicks, and looks at the pixels.
// Every wait is for the state itself, under one bound: the same test holds
// on a loaded machine and under an emulator.
#pragma once

#include "tests/support/canvas.h"
#include "tests/support/ink.h"
#include "tests/support/machine_fixture.h"
#include "window/resource_ids.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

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
    std::u16string log_text() const;
    // True while the window answers messages.
    bool responsive() const;

    // Sends a message to a window of the program under test, and gives its
    // answer; empty when the program does not answer in time: it hangs
    // (Windows says so after five seconds) or takes longer than the bound.
    static std::optional<LRESULT> send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0);
    // The window's text; empty when it does not answer.
    static std::wstring text(HWND window);
    static std::wstring class_name(HWND window);
    // How far apart a multi-line box shows its first two lines, in pixels;
    // empty when the program does not answer.
    static std::optional<int> line_spacing(HWND box);
    // The window's rectangle in its parent's client coordinates.
    RECT rect_in_parent(HWND window) const;

    // Brings the window to the front and waits until it is the foreground
    // window, as a click on its caption would.
    void bring_to_front();
    // Each brings the window to the front first.
    void press_key(WORD key, bool with_shift = false);
    void click(HWND control);

    // Each waits until the state is there, and is false when it does not
    // come in time.
    template <typename Condition>
    bool eventually(Condition condition) const {
        return wait_until(deadline(patience_ms), condition);
    }
    bool wait_for_focus(HWND control) const;
    bool wait_for_log(std::u16string_view expected) const;
    // Waits until the box's text is painted in the ink expected; returns the
    // ink the box shows in the end.
    ink wait_for_ink(HWND box, ink expected) const;

    // What the screen shows of a box's client area now, and the ink of its
    // text there.
    std::vector<DWORD> pixels_of(HWND box) const;
    ink ink_of(HWND box) const;
    // Saves what the screen shows of the window as a BMP file.
    void save_screenshot(const std::filesystem::path& file) const;

    // Generous: a loaded machine can take long to start a program under
    // Wine, and every wait ends as soon as what it waits for is there.
    static constexpr DWORD patience_ms = 60000;

private:
    scoped_process process_;
    HWND form_ = nullptr;
};

// A window's client area in screen coordinates.
RECT client_rect_on_screen(HWND window);

}  // namespace quillon::testing
