// The real Quillon.exe, driven from outside through its window.
#include "tests/support/form_driver.h"
#include "tests/support/screen.h"
#include "tests/support/trojan_traces.h"
#include "tests/support/wow64.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

namespace quillon::testing {
namespace {

std::filesystem::path program() { return from_host(QUILLON_PROGRAM_EXE); }
std::filesystem::path screenshot(const wchar_t* name) {
    return from_host(QUILLON_SCREENSHOT_DIR) / (std::wstring(name) + L".bmp");
}

constexpr wchar_t header[] = L"检测日志：\r\n";
constexpr wchar_t nothing_found[] = L"检测日志：\r\n   没有检测到上述木马...";

TEST(Window, FocusStartsOnCheckAndTabFollowsTheOrder) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const HWND order[] = {driver.check_button(), driver.known_trojans(), driver.log_box(),
                          driver.remove_button()};
    EXPECT_EQ(driver.focus(), order[0]);
    for (const std::size_t next : {1, 2, 3, 0}) {
        driver.press_key(VK_TAB);
        EXPECT_EQ(driver.focus(), order[next]) << "Tab to " << next;
    }
    for (const std::size_t previous : {3, 2, 1, 0}) {
        driver.press_key(VK_TAB, true);
        EXPECT_EQ(driver.focus(), order[previous]) << "Shift+Tab to " << previous;
    }
}

TEST(Window, SpaceRightAfterStartRunsTheCheck) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    EXPECT_EQ(driver.log_text(), header);
    EXPECT_EQ(driver.log_ink(), ink::black);  // the default text colour
    driver.save_screenshot(screenshot(L"start"));

    driver.press_key(VK_SPACE);
    EXPECT_TRUE(driver.wait_for_log(nothing_found));
    EXPECT_EQ(driver.log_ink(), ink::blue);
}

TEST(Window, EnterPressesOnlyTheFocusedButtonAndEscDoesNothing) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    driver.press_key(VK_TAB);  // to the list of trojans: no button has the focus
    driver.press_key(VK_RETURN);
    driver.press_key(VK_ESCAPE);
    EXPECT_EQ(driver.log_text(), header);
    EXPECT_TRUE(::IsWindowVisible(driver.form()));

    driver.press_key(VK_TAB, true);  // back to 检查
    driver.press_key(VK_RETURN);
    EXPECT_TRUE(driver.wait_for_log(nothing_found));
}

enum class button { check, remove };

struct click_case {
    const wchar_t* name;
    button pressed;
    std::function<void(machine_setup&)> arrange;
    const wchar_t* text;
    ink colour;
};

// Starts the program; then for each case plants its traces, clicks its
// button and sees its outcome in the log, keeping a screenshot of it. The
// KartSvr.exe processes a case started go into trojans: they must all end.
void expect_outcomes(std::span<const click_case> cases,
                     std::vector<const scoped_process*>& trojans) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    for (const click_case& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.name).string());
        machine_setup setup;
        c.arrange(setup);
        const deadline limit(60000);
        for (const scoped_process* trojan : trojans) ASSERT_TRUE(trojan->ready_by(limit));
        driver.click(c.pressed == button::check ? driver.check_button() : driver.remove_button());
        EXPECT_TRUE(driver.wait_for_log(c.text));
        EXPECT_EQ(driver.log_ink(), c.colour);
        driver.save_screenshot(screenshot(c.name));
        EXPECT_TRUE(all_end_by(trojans, limit));
        trojans.clear();
    }
}

TEST(Window, ClicksShowEachOutcomeInItsColour) {
    static const DWORD number = 4096;
    std::vector<const scoped_process*> trojans;
    const click_case cases[] = {
        {L"rule1", button::check, plant_kart_thief_365_file,
         L"检测日志：\r\n发现到 365卡丁车大盗，请勿登陆跑跑", ink::red},
        {L"rule2", button::check, [](machine_setup& r) { plant_golden_fox_server(r); },
         L"检测日志：\r\n\r\n发现到 金狐卡丁车大盗，请勿登陆跑跑", ink::red},
        {L"rule3", button::check, [](machine_setup& r) { plant_car_thief_run_entry(r); },
         L"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑", ink::red},
        {L"rule3_number", button::check,
         [](machine_setup& r) { plant_car_thief_run_value(r, REG_DWORD, &number, sizeof(number)); },
         nothing_found, ink::blue},
        {L"rule5", button::check, [](machine_setup& r) { plant_pirate_image(r); },
         L"检测日志：\r\n\r\n发现到 Pirate 2.0，可清除...", ink::red},
        {L"none", button::check, [](machine_setup&) {}, nothing_found, ink::blue},
        {L"removed", button::remove,
         [&](machine_setup& r) {
             plant_pirate_image(r);
             for (const wchar_t* folder : {L"one", L"two"}) {
                 trojans.push_back(&start_kart_svr(r, folder));
             }
         },
         L"检测日志：\r\n\r\nPirate 2.0 木马已经终止。\r\nPirate 2.0 木马已经删除。", ink::black},
        {L"removal_failed", button::remove, [](machine_setup&) {},
         L"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马删除失败。", ink::red},
    };

    expect_outcomes(cases, trojans);
    EXPECT_FALSE(std::filesystem::exists(pirate_image_path));
}

// The 32-bit release and a 32-bit test program see the same: SysWOW64 and
// the 32-bit registry view. What only the 64-bit views hold is not seen.
TEST(Window, The32BitProgramSeesTheWow64Views) {
    if (!under_wow64()) GTEST_SKIP() << "a 64-bit test program drives the 64-bit twin";
    const click_case cases[] = {
        {L"wow64_file_in_64_bit_system32", button::check,
         [](machine_setup& r) { r.add<native_system_file>(pirate_image_path); }, nothing_found,
         ink::blue},
        {L"wow64_entry_in_64_bit_view", button::check,
         [](machine_setup& r) {
             r.add<scoped_registry_value>(run_key, car_thief_value_name, pirate_image_path,
                                          KEY_WOW64_64KEY);
         },
         nothing_found, ink::blue},
        {L"wow64_entry_in_32_bit_view", button::check,
         [](machine_setup& r) {
             r.add<scoped_registry_value>(run_key, car_thief_value_name,
                                          pirate_image_path, KEY_WOW64_32KEY);
         },
         L"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑", ink::red},
    };
    std::vector<const scoped_process*> no_trojans;
    expect_outcomes(cases, no_trojans);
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

// Where the standard library would throw, the program ends at once with
// ERROR_NOT_ENOUGH_MEMORY as its exit code, and no message box or runtime
// error dialog on the way.
TEST(QuietFailure, EndsTheProgramAtOnceWithItsExitCode) {
    for (const wchar_t* failure : {L"length", L"memory"}) {
        SCOPED_TRACE(std::filesystem::path(failure).string());
        const auto probe = program_directory() / L"quillon_quiet_failure_probe.exe";
        std::wstring command_line = L"\"" + probe.wstring() + L"\" " + failure;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(::CreateProcessW(probe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &started));
        ::CloseHandle(started.hThread);
        const platform::unique_handle process(started.hProcess);
        // A dialog would keep it running: it must end by itself.
        ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
        DWORD exit_code = 0;
        ::GetExitCodeProcess(process.get(), &exit_code);
        EXPECT_EQ(exit_code, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
}

}  // namespace
}  // namespace quillon::testing
