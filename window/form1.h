// Form1, the program's one window: the list of known trojans, the two
// buttons, the detection log and the banner. It owns the state of the check
// and the removal for its whole life.
#pragma once

#include "check/detection_log.h"
#include "check/probe_members.h"
#include "platform/handles_win32.h"
#include "platform/machine_win32.h"
#include "window/banner.h"
#include "window/layout.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace quillon::window {

class form1 final : public log_view {
public:
    // Creates the window with its controls and caption, hidden.
    // Null when Windows refuses to make the window.
    static std::unique_ptr<form1> create(HINSTANCE instance);
    ~form1() override;
    form1(const form1&) = delete;
    form1& operator=(const form1&) = delete;

    void show(int show_command);
    HWND handle() const { return window_; }

    // True for a message the window's loop must drop before dispatching it.
    bool ignores(const MSG& message) const;

    // log_view: the log shows in Text2.
    void show_text(std::u16string_view text) override;
    void show_colour(std::optional<colour> text_colour) override;
    void scroll_to_end() override;

private:
    explicit form1(HINSTANCE instance);

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);

    void on_create();
    void on_load();
    void on_command(int id, int notification);
    void on_activate(bool active);
    void on_next_control(WPARAM w, LPARAM l);
    LRESULT on_control_colour(HDC dc, HWND control);
    LRESULT default_button_id() const;
    void on_draw_item(const DRAWITEMSTRUCT& item);

    HWND add_control(const wchar_t* window_class, std::u16string_view text, DWORD style,
                     const twips_rect& where, int id);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND c1_ = nullptr;
    HWND text1_ = nullptr;
    HWND text2_ = nullptr;
    HWND c2_ = nullptr;
    HWND image1_ = nullptr;
    HWND focus_ = nullptr;  // the control to give the focus back to

    screen_dpi dpi_;
    platform::unique_font font_;
    platform::unique_brush text_box_brush_;
    banner banner_;
    std::optional<colour> log_colour_;

    platform::win32_machine machine_;
    std::unique_ptr<detection_log> log_;
    probe_members members_;
};

}  // namespace quillon::window
