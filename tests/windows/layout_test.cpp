// The window's place, size and layout, at the screen's DPI (or the one
// QUILLON_TEST_DPI asks for) and on whatever screen this suite runs on.
#include "tests/support/form_driver.h"
#include "tests/support/screen.h"

#include <gtest/gtest.h>

namespace quillon::testing {
namespace {

class screen_setting : public ::testing::Environment {
public:
    void SetUp() override {
        see_real_pixels();
        if (!std::getenv("QUILLON_TEST_DPI")) return;
        HKEY desktop = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &desktop, nullptr);
        const DWORD value = static_cast<DWORD>(test_dpi());
        ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof(value));
        ::RegCloseKey(desktop);
    }
};
const auto* const screen = ::testing::AddGlobalTestEnvironment(new screen_setting);

std::filesystem::path program() { return from_host(QUILLON_PROGRAM_EXE); }

TEST(Layout, AFixedToolWindowWithItsCaptionSizeAndPlace) {
    const form_driver driver(program());
    ASSERT_TRUE(driver.form());
    EXPECT_EQ(form_driver::text(driver.form()), L"Mirolet  Edition 1.0.2");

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

}  // namespace
}  // namespace quillon::testing
