// The window's place, size and layout, at the screen's DPI (or the one
// QUILLON_TEST_DPI asks for) and on whatever screen this suite runs on.
#include "tests/support/form_driver.h"
#include "tests/support/log_texts.h"
#include "tests/support/screen.h"
#include "tests/support/text_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillon::testing {
namespace {

std::filesystem::path program() { return from_host(QUILLON_PROGRAM_EXE); }

TEST(Layout, AFixedToolWindowWithItsCaptionSizeAndPlace) {
    const form_driver driver(program());
    ASSERT_TRUE(driver.form());
    EXPECT_EQ(form_driver::text(driver.form()), L"Mirolet  Edition 1.0.2");  // two spaces

    const LONG style = ::GetWindowLongW(driver.form(), GWL_STYLE);
    const LONG ex_style = ::GetWindowLongW(driver.form(), GWL_EXSTYLE);
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex_style & WS_EX_APPWINDOW);  // no taskbar button
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(::GetWindow(driver.form(), GW_OWNER), nullptr);

    const client_area designed = designed_client_area();
    const client_area client = client_area_of(driver.form());
    EXPECT_EQ(client.width, designed.width);
    EXPECT_EQ(client.height, designed.height);

    // Where the window fits, its client area opens at the fixed place;
    // elsewhere it is moved just inside the work area.
    RECT outer{};
    ::GetWindowRect(driver.form(), &outer);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG designed_right = outer.right + (designed.left - client.left);
    const LONG designed_bottom = outer.bottom + (designed.top - client.top);
    if (designed_right <= work.right && designed_bottom <= work.bottom) {
        EXPECT_EQ(client, designed);
    } else {
        EXPECT_GE(outer.left, work.left);
        EXPECT_GE(outer.top, work.top);
        EXPECT_LE(outer.right, work.right);
        EXPECT_LE(outer.bottom, work.bottom);
        if (designed_right > work.right) {
            EXPECT_EQ(outer.right, work.right);
        }
        if (designed_bottom > work.bottom) {
            EXPECT_EQ(outer.bottom, work.bottom);
        }
    }
}

struct control_case {
    int id;
    const wchar_t* class_name;
    int left, top, width, height;  // twips
    const wchar_t* text;
    bool locked_box;
};

TEST(Layout, ControlsInTabOrderWithTheirPlaceTextAndStyle) {
    const control_case expected[] = {
        {QUILLON_ID_C1, L"Button", 120, 1320, 1095, 375, L"检查", false},
        {QUILLON_ID_TEXT1, L"Edit", 120, 120, 3135, 1095,
         L"更新日志：\r\n1：365跑跑卡丁车大盗\r\n2：金狐跑跑卡丁车大盗\r\n3：跑跑偷车贼变种\r\n"
         L"4：魔域跑跑木马变种\r\n5: Pirate 2.0\r\n",
         true},
        {QUILLON_ID_TEXT2, L"Edit", 120, 1800, 3135, 1335, L"检测日志：\r\n", true},
        {QUILLON_ID_C2, L"Button", 2160, 1320, 1095, 375, L"清除病毒", false},
        {QUILLON_ID_IMAGE1, L"Static", 240, 3120, 3000, 450, L"", false},
    };
    const form_driver driver(program());
    ASSERT_TRUE(driver.form());
    // Creation order is tab order: the children, first to last.
    HWND child = ::GetWindow(driver.form(), GW_CHILD);
    for (const control_case& c : expected) {
        SCOPED_TRACE(c.id);
        const HWND control = driver.control(c.id);
        ASSERT_TRUE(control);
        EXPECT_EQ(control, child);
        child = ::GetWindow(child, GW_HWNDNEXT);

        EXPECT_EQ(form_driver::class_name(control), c.class_name);
        const RECT r = driver.rect_in_parent(control);
        EXPECT_EQ(r.left, px(c.left));
        EXPECT_EQ(r.top, px(c.top));
        EXPECT_EQ(r.right - r.left, px(c.width));
        EXPECT_EQ(r.bottom - r.top, px(c.height));
        EXPECT_EQ(form_driver::text(control), c.text);

        const LONG style = ::GetWindowLongW(control, GWL_STYLE);
        const bool is_button = std::wstring_view(c.class_name) == L"Button";
        EXPECT_EQ((style & WS_TABSTOP) != 0, is_button || c.locked_box);
        if (is_button) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);  // never the default
        }
        if (c.locked_box) {
            EXPECT_TRUE(style & ES_MULTILINE);
            EXPECT_TRUE(style & ES_READONLY);
            EXPECT_TRUE(style & WS_VSCROLL);
        }
    }
    EXPECT_EQ(child, nullptr);  // nothing else
}

// The size of the ink of a text: where pixels are dark, on the screen under
// a control's client area, or drawn here in a font on white.
SIZE ink_size(const std::vector<DWORD>& pixels, LONG width) {
    LONG left = width, right = -1, top = -1, bottom = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const DWORD p = pixels[i];
        if (std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) >= 192) continue;
        const LONG x = static_cast<LONG>(i % width), y = static_cast<LONG>(i / width);
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
    }
    return right < 0 ? SIZE{0, 0} : SIZE{right - left + 1, bottom - top + 1};
}

SIZE ink_size_in(HFONT font, const std::wstring& text) {
    const canvas target(400, 100);
    const HGDIOBJ old_font = ::SelectObject(target.dc(), font);
    RECT all{0, 0, 400, 100};
    ::FillRect(target.dc(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::TextOutW(target.dc(), 10, 10, text.c_str(), static_cast<int>(text.size()));
    ::SelectObject(target.dc(), old_font);
    return ink_size(target.pixels(), target.width());
}

LONG line_height_of(HFONT font) {
    const platform::unique_screen_dc screen(::GetDC(nullptr));
    const HGDIOBJ old = ::SelectObject(screen.get(), font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen.get(), &metrics);
    ::SelectObject(screen.get(), old);
    return metrics.tmHeight;
}

// Every control shows its text in the one font the window made: the
// system's message font, at the screen's DPI, not the system font. (Wine
// answers WM_GETFONT from another process with nothing, so the font is seen
// where the user sees it: in the lines and the letters.)
TEST(Layout, EveryControlUsesTheMessageFont) {
    const platform::unique_font font = scoped_text_size::message_font();
    ASSERT_TRUE(font);
    form_driver driver(program());
    ASSERT_TRUE(driver.form());

    // A box's lines are as far apart as its font is high: the log has a
    // second line after a check.
    driver.click(driver.check_button());
    ASSERT_TRUE(driver.wait_for_log(log_texts::nothing_found));
    const LONG line_height = line_height_of(font.get());
    for (const HWND box : {driver.known_trojans(), driver.log_box()}) {
        const auto spacing = form_driver::line_spacing(box);
        ASSERT_TRUE(spacing) << "the program does not answer";
        EXPECT_EQ(*spacing, line_height) << form_driver::text(box);
    }
    // A button's caption has the size its letters have in that font. Inside
    // its edges, and with the focus elsewhere: no focus rectangle.
    ASSERT_FALSE(desktop_is_scaled()) << "the screen shows the window scaled: its letters cannot be read "
                                         "(the virtual screen's DPI is not the prefix's)";
    driver.press_key(VK_TAB);
    ASSERT_TRUE(driver.wait_for_focus(driver.known_trojans()));
    for (const HWND button : {driver.check_button(), driver.remove_button()}) {
        const std::wstring caption = form_driver::text(button);
        const SIZE expected = ink_size_in(font.get(), caption);
        SIZE shown{};
        const bool same = driver.eventually([&] {
            RECT area = client_rect_on_screen(button);
            ::InflateRect(&area, -3, -3);
            shown = ink_size(screen_pixels(area), area.right - area.left);
            return shown.cx == expected.cx && shown.cy == expected.cy;
        });
        EXPECT_TRUE(same) << caption << ": " << shown.cx << " x " << shown.cy << " shown, "
                          << expected.cx << " x " << expected.cy << " in the message font";
    }
}

}  // namespace
}  // namespace quillon::testing
