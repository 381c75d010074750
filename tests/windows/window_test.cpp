// The real Quillon.exe, driven from outside through its window.
#include "form_driver.h"
#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace quillon::testing {
namespace {

std::filesystem::path program() { return from_host(QUILLON_WIN64_EXE); }
std::filesystem::path screenshot(const wchar_t* name) {
    return from_host(QUILLON_SCREENSHOT_DIR) / (std::wstring(name) + L".bmp");
}

// The screen's DPI; QUILLON_TEST_DPI sets another for the programs this test
// starts (Wine reads it at each program's start).
int dpi() {
    static const int value = [] {
        if (const char* wanted = std::getenv("QUILLON_TEST_DPI")) return std::atoi(wanted);
        const HDC screen = ::GetDC(nullptr);
        const int screen_dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
        ::ReleaseDC(nullptr, screen);
        return screen_dpi;
    }();
    return value;
}

class screen_dpi_setting : public ::testing::Environment {
public:
    void SetUp() override {
        // Coordinates of the program's windows as they are, not scaled for us.
        // (declared for Vista and later only; the build targets XP).
        using set_aware = BOOL(WINAPI*)();
        if (const auto aware = reinterpret_cast<set_aware>(reinterpret_cast<void*>(
                ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")))) {
            aware();
        }
        if (!std::getenv("QUILLON_TEST_DPI")) return;
        HKEY desktop = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &desktop, nullptr);
        const DWORD value = static_cast<DWORD>(dpi());
        ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof(value));
        ::RegCloseKey(desktop);
    }
};
const auto* const dpi_setting = ::testing::AddGlobalTestEnvironment(new screen_dpi_setting);
int px(int twips) { return ::MulDiv(twips, dpi(), 1440); }

constexpr wchar_t header[] = L"检测日志：\r\n";
constexpr wchar_t nothing_found[] = L"检测日志：\r\n   没有检测到上述木马...";

TEST(Window, IsAFixedToolWindowWithItsCaptionSizeAndPlace) {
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

    RECT client{};
    ::GetClientRect(driver.form(), &client);
    EXPECT_EQ(client.right, px(3390));
    EXPECT_EQ(client.bottom, px(3660));

    // Where the window fits, its client area opens at the fixed place;
    // elsewhere it is moved just inside the work area.
    POINT origin{0, 0};
    ::ClientToScreen(driver.form(), &origin);
    RECT outer{};
    ::GetWindowRect(driver.form(), &outer);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG designed_right = outer.right + (px(10155) - origin.x);
    const LONG designed_bottom = outer.bottom + (px(6600) - origin.y);
    if (designed_right <= work.right && designed_bottom <= work.bottom) {
        EXPECT_EQ(origin.x, px(10155));
        EXPECT_EQ(origin.y, px(6600));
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
    const wchar_t* class_name;
    int left, top, width, height;  // twips
    const wchar_t* text;
    bool locked_box;
};

TEST(Window, ControlsInTabOrderWithTheirPlaceTextAndStyle) {
    const control_case expected[] = {
        {L"Button", 120, 1320, 1095, 375, L"检查", false},
        {L"Edit", 120, 120, 3135, 1095,
         L"更新日志：\r\n1：365跑跑卡丁车大盗\r\n2：金狐跑跑卡丁车大盗\r\n3：跑跑偷车贼变种\r\n"
         L"4：魔域跑跑木马变种\r\n5: Pirate 2.0\r\n",
         true},
        {L"Edit", 120, 1800, 3135, 1335, header, true},
        {L"Button", 2160, 1320, 1095, 375, L"清除病毒", false},
        {L"Static", 240, 3120, 3000, 450, L"", false},
    };
    const form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const std::vector<HWND> controls = driver.controls();
    ASSERT_EQ(controls.size(), std::size(expected));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const control_case& c = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(form_driver::class_name(controls[i]), c.class_name);
        const RECT r = driver.rect_in_parent(controls[i]);
        EXPECT_EQ(r.left, px(c.left));
        EXPECT_EQ(r.top, px(c.top));
        EXPECT_EQ(r.right - r.left, px(c.width));
        EXPECT_EQ(r.bottom - r.top, px(c.height));
        EXPECT_EQ(form_driver::text(controls[i]), c.text);

        const LONG style = ::GetWindowLongW(controls[i], GWL_STYLE);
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
}

TEST(Window, FocusStartsOnCheckAndTabFollowsTheOrder) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const std::vector<HWND> c = driver.controls();
    EXPECT_EQ(driver.focus(), c[0]);
    for (const std::size_t next : {1, 2, 3, 0}) {
        driver.press_key(VK_TAB);
        EXPECT_EQ(driver.focus(), c[next]) << "Tab to " << next;
    }
    for (const std::size_t previous : {3, 2, 1, 0}) {
        driver.press_key(VK_TAB, true);
        EXPECT_EQ(driver.focus(), c[previous]) << "Shift+Tab to " << previous;
    }
}

TEST(Window, SpaceRightAfterStartRunsTheCheck) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const HWND log = driver.controls()[2];
    EXPECT_EQ(form_driver::text(log), header);
    EXPECT_EQ(driver.text_ink(log), ink::black);  // the default text colour
    driver.save_screenshot(screenshot(L"start"));

    driver.press_key(VK_SPACE);
    EXPECT_TRUE(driver.wait_for_text(log, nothing_found));
    EXPECT_EQ(driver.text_ink(log), ink::blue);
}

TEST(Window, EnterPressesOnlyTheFocusedButtonAndEscDoesNothing) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const std::vector<HWND> c = driver.controls();
    driver.press_key(VK_TAB);  // to the list of trojans: no button has the focus
    driver.press_key(VK_RETURN);
    driver.press_key(VK_ESCAPE);
    EXPECT_EQ(form_driver::text(c[2]), header);
    EXPECT_TRUE(::IsWindowVisible(driver.form()));

    driver.press_key(VK_TAB, true);  // back to 检查
    driver.press_key(VK_RETURN);
    EXPECT_TRUE(driver.wait_for_text(c[2], nothing_found));
}

struct click_case {
    const wchar_t* name;
    std::size_t button;  // 0: 检查, 3: 清除病毒
    std::function<void(machine_setup&)> arrange;
    const wchar_t* text;
    ink colour;
};

TEST(Window, ClicksShowEachOutcomeInItsColour) {
    const auto sleeper = program_directory() / L"quillon_sleeper.exe";
    const std::filesystem::path system_image = L"C:\\windows\\system32\\KartSvr.exe";
    std::vector<std::shared_ptr<scoped_process>> trojans;

    const click_case cases[] = {
        {L"rule1", 0,
         [](machine_setup& r) {
             r.add<scoped_file>(L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp");
         },
         L"检测日志：\r\n发现到 365卡丁车大盗，请勿登陆跑跑", ink::red},
        {L"rule2", 0,
         [](machine_setup& r) {
             r.add<scoped_registry_key>(
                  L"SOFTWARE\\Classes\\CLSID\\{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}\\InProcServer32")
                 .set_text(L"", L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\atmPP2.dll");
         },
         L"检测日志：\r\n\r\n发现到 金狐卡丁车大盗，请勿登陆跑跑", ink::red},
        {L"rule3", 0,
         [](machine_setup& r) {
             r.add<scoped_registry_value>(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                          L"KartSvr", L"C:\\WINDOWS\\system32\\KartSvr.exe");
         },
         L"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑", ink::red},
        {L"rule5", 0,
         [&](machine_setup& r) { r.add<scoped_file>(system_image, sleeper); },
         L"检测日志：\r\n\r\n发现到 Pirate 2.0，可清除...", ink::red},
        {L"none", 0, [](machine_setup&) {}, nothing_found, ink::blue},
        {L"removed", 3,
         [&](machine_setup& r) {
             r.add<scoped_file>(system_image, sleeper);
             for (const wchar_t* folder : {L"one", L"two"}) {
                 const auto& copy = r.add<scoped_file>(temporary_directory() / folder / L"KartSvr.exe", sleeper);
                 trojans.push_back(std::make_shared<scoped_process>(copy.path()));
             }
         },
         L"检测日志：\r\n\r\nPirate 2.0 木马已经终止。\r\nPirate 2.0 木马已经删除。", ink::black},
        {L"removal_failed", 3, [](machine_setup&) {},
         L"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马删除失败。", ink::red},
    };

    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const std::vector<HWND> controls = driver.controls();
    for (const click_case& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.name).string());
        machine_setup setup;
        c.arrange(setup);
        driver.click(controls[c.button]);
        EXPECT_TRUE(driver.wait_for_text(controls[2], c.text)) ;
        EXPECT_EQ(driver.text_ink(controls[2]), c.colour);
        driver.save_screenshot(screenshot(c.name));
    }
    for (const auto& trojan : trojans) EXPECT_TRUE(trojan->ends_within(5000));
    EXPECT_FALSE(std::filesystem::exists(system_image));
}

TEST(Window, ClosingTheWindowEndsTheProgram) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    ::PostMessageW(driver.form(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(driver.process().ends_within(5000));
    DWORD exit_code = 1;
    ::GetExitCodeProcess(driver.process().handle(), &exit_code);
    EXPECT_EQ(exit_code, 0u);
}

}  // namespace
}  // namespace quillon::testing
