// The real Quillon.exe, driven from outside through its window.
#include "tests/support/click_outcomes.h"
#include "tests/support/log_texts.h"
#include "tests/support/trojan_traces.h"
#include "tests/support/wow64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace quillon::testing {
namespace {

// This build's program, or the signed copy of it that the environment names.
std::filesystem::path program() {
    const char* signed_copy = std::getenv("QUILLON_SIGNED_PROGRAM");
    return from_host(signed_copy ? signed_copy : QUILLON_PROGRAM_EXE);
}

using namespace log_texts;

TEST(Window, FocusStartsOnCheckAndTabFollowsTheOrder) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    const HWND order[] = {driver.check_button(), driver.known_trojans(), driver.log_box(),
                          driver.remove_button()};
    EXPECT_TRUE(driver.wait_for_focus(order[0])) << "at start";
    for (const std::size_t next : {1, 2, 3, 0}) {
        driver.press_key(VK_TAB);
        EXPECT_TRUE(driver.wait_for_focus(order[next])) << "Tab to " << next;
    }
    for (const std::size_t previous : {3, 2, 1, 0}) {
        driver.press_key(VK_TAB, true);
        EXPECT_TRUE(driver.wait_for_focus(order[previous])) << "Shift+Tab to " << previous;
    }
}

TEST(Window, FocusComesBackWhenTheWindowIsActivatedAgain) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    for (int i = 0; i < 3; ++i) driver.press_key(VK_TAB);
    ASSERT_TRUE(driver.wait_for_focus(driver.remove_button()));

    // Another window takes the foreground, then the user comes back.
    form_driver other(program());
    ASSERT_TRUE(other.form());
    other.press_key(VK_TAB);
    ASSERT_TRUE(other.wait_for_focus(other.known_trojans()));
    driver.bring_to_front();
    EXPECT_TRUE(driver.wait_for_focus(driver.remove_button()));
}

TEST(Window, SpaceRightAfterStartRunsTheCheck) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    EXPECT_EQ(driver.log_text(), header);
    // The default text colour.
    EXPECT_EQ(driver.wait_for_ink(driver.log_box(), ink::black), ink::black);
    driver.save_screenshot(screenshot_path("start"));

    driver.press_key(VK_SPACE);
    EXPECT_TRUE(driver.wait_for_log(nothing_found));
    EXPECT_EQ(driver.wait_for_ink(driver.log_box(), ink::blue), ink::blue);
}

TEST(Window, EnterPressesOnlyTheFocusedButtonAndEscDoesNothing) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    driver.press_key(VK_TAB);  // to the list of trojans: no button has the focus
    ASSERT_TRUE(driver.wait_for_focus(driver.known_trojans()));
    driver.press_key(VK_RETURN);
    driver.press_key(VK_ESCAPE);
    // Keys are handled in order: once Tab has moved on, Enter and Esc were handled.
    driver.press_key(VK_TAB);
    ASSERT_TRUE(driver.wait_for_focus(driver.log_box()));
    EXPECT_EQ(driver.log_text(), header);
    EXPECT_TRUE(::IsWindowVisible(driver.form()));

    driver.press_key(VK_TAB, true);
    driver.press_key(VK_TAB, true);  // back to 检查
    ASSERT_TRUE(driver.wait_for_focus(driver.check_button()));
    driver.press_key(VK_RETURN);
    EXPECT_TRUE(driver.wait_for_log(nothing_found));
}

// The list of the known trojans is drawn in its own dark ink on the boxes'
// pale yellow.
TEST(Window, TheListOfTrojansIsDrawnInDarkGrey) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    EXPECT_EQ(driver.wait_for_ink(driver.known_trojans(), ink::dark_grey), ink::dark_grey);
}

TEST(Window, ClicksShowEachOutcomeInItsColour) {
    static const DWORD number = 4096;
    const click_case cases[] = {
        {"rule1", plant_kart_thief_365_file, button::check, kart_thief_365_found, ink::red},
        {"rule2", [](machine_setup& r) { plant_golden_fox_server(r); }, button::check,
         golden_fox_found, ink::red},
        {"rule3", [](machine_setup& r) { plant_car_thief_run_entry(r); }, button::check,
         car_thief_found, ink::red},
        {"rule3_number",
         [](machine_setup& r) { plant_car_thief_run_value(r, REG_DWORD, &number, sizeof(number)); },
         button::check, nothing_found, ink::blue},
        {"rule5", [](machine_setup& r) { plant_pirate_image(r); }, button::check, pirate_found,
         ink::red},
        {"none", [](machine_setup&) {}, button::check, nothing_found, ink::blue},
        {"removed",
         [](machine_setup& r) {
             plant_pirate_image(r);
             for (const wchar_t* folder : {L"one", L"two"}) start_kart_svr(r, folder);
         },
         button::remove, removed, ink::black},
        {"removal_failed", [](machine_setup&) {}, button::remove, removal_failed, ink::red},
    };
    expect_click_outcomes(program(), cases, program_runs::once);
    EXPECT_FALSE(std::filesystem::exists(pirate_image_path));
}

// A KartSvr.exe that no one may open to end survives the removal: its file
// is deleted all the same, and the log says the ending failed, in red.
TEST(Window, ATrojanThatMayNotBeEndedIsReportedAsNotEnded) {
    machine_setup setup;
    plant_pirate_image(setup);
    const scoped_process& trojan = start_guarded_kart_svr(setup, L"guarded");
    ASSERT_TRUE(trojan.ready_by(deadline(form_driver::patience_ms)));
    ASSERT_EQ(error_opening_to_end(trojan.id()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    driver.click(driver.remove_button());
    EXPECT_TRUE(driver.wait_for_log(deleted_but_survivor));
    EXPECT_EQ(driver.wait_for_ink(driver.log_box(), ink::red), ink::red);
    driver.save_screenshot(screenshot_path("removal_guarded_trojan"));
    EXPECT_FALSE(trojan.ends_within(0));
    EXPECT_FALSE(std::filesystem::exists(pirate_image_path));
}

// The 32-bit release and a 32-bit test program see the same: SysWOW64 and
// the 32-bit registry view. What only the 64-bit views hold is not seen.
TEST(Window, The32BitProgramSeesTheWow64Views) {
    if (!under_wow64()) GTEST_SKIP() << "a 64-bit test program drives the 64-bit twin";
    const click_case cases[] = {
        {"wow64_file_in_64_bit_system32",
         [](machine_setup& r) { r.add<native_system_file>(pirate_image_path); }, button::check,
         nothing_found, ink::blue},
        {"wow64_entry_in_64_bit_view",
         [](machine_setup& r) {
             r.add<scoped_registry_value>(run_key, car_thief_value_name, pirate_image_path,
                                          KEY_WOW64_64KEY);
         },
         button::check, nothing_found, ink::blue},
        {"wow64_entry_in_32_bit_view",
         [](machine_setup& r) {
             r.add<scoped_registry_value>(run_key, car_thief_value_name, pirate_image_path,
                                          KEY_WOW64_32KEY);
         },
         button::check, car_thief_found, ink::red},
    };
    expect_click_outcomes(program(), cases, program_runs::once);
}

TEST(Window, ClosingTheWindowEndsTheProgram) {
    form_driver driver(program());
    ASSERT_TRUE(driver.form());
    ::PostMessageW(driver.form(), WM_SYSCOMMAND, SC_CLOSE, 0);
    const auto exit_code = driver.process().exit_code_within(5000);
    ASSERT_TRUE(exit_code) << "the program still runs";
    EXPECT_EQ(*exit_code, 0u);
}

// Runs the probe built as the program is; its exit code, once it has ended by
// itself (a dialog would keep it running). Starting it is the case's set-up,
// not what it tests: Wine refused that start once in a loaded run, so a probe
// that did not start is started once again, saying so.
DWORD probe_exit_code(const wchar_t* failure) {
    const auto exe = program_directory() / L"quillon_quiet_failure_probe.exe";
    std::optional<scoped_process> probe(std::in_place, exe, std::nullopt, failure);
    if (!probe->started()) {
        std::cout << "the probe " << probe->state() << "; started again\n";
        probe.emplace(exe, std::nullopt, failure);
    }
    if (!probe->started()) {
        ADD_FAILURE() << "the probe " << probe->state();
        return 0;
    }
    const auto exit_code = probe->exit_code_within(30000);
    if (!exit_code) ADD_FAILURE() << "the probe did not end by itself";
    return exit_code.value_or(0);
}

// Where the standard library would throw, the program ends at once with
// ERROR_NOT_ENOUGH_MEMORY as its exit code; where an overflow has written
// over a stack guard, with STATUS_STACK_BUFFER_OVERRUN; no message box or
// runtime error dialog on the way.
TEST(QuietFailure, EndsTheProgramAtOnceWithItsExitCode) {
    const std::pair<const wchar_t*, DWORD> failures[] = {
        {L"length", ERROR_NOT_ENOUGH_MEMORY}, {L"memory", ERROR_NOT_ENOUGH_MEMORY}, {L"stack", 0xC0000409}};
    for (const auto& [failure, exit_code] : failures) {
        SCOPED_TRACE(std::filesystem::path(failure).string());
        EXPECT_EQ(probe_exit_code(failure), exit_code);
    }
}

// The guard is chosen anew at each start, not the one built in: from the
// system's generator, reached with the DLL search restricted, and where none
// answers, from the mix of the time, the counters, the process and the stack.
// (Where the search cannot be restricted: the library search suite.)
constexpr DWORD built_in_guard = 0x223249D6;  // the low 31 bits of the value in the image

TEST(QuietFailure, TheStackGuardDiffersFromStartToStart) {
    for (const wchar_t* guard : {L"guard", L"restricted", L"fallback"}) {
        SCOPED_TRACE(std::filesystem::path(guard).string());
        const DWORD first = probe_exit_code(guard);
        const DWORD second = probe_exit_code(guard);
        EXPECT_NE(first, second);
        EXPECT_NE(first, built_in_guard);
        EXPECT_NE(second, built_in_guard);
        EXPECT_NE(first, 0u);
    }
}

// Where the start cannot restrict the search and System32 holds no cryptbase
// to load by its path (XP and Vista; Wine), no generator answers: the start
// takes the mix, never the guard built in, nor 0.
TEST(QuietFailure, WhereNoGeneratorAnswersTheStartMixesItsGuard) {
    ASSERT_EQ(probe_exit_code(L"unrestricted"), 0u) << "a generator answered: the mix is not needed here";
    const DWORD first = probe_exit_code(L"unrestricted-start");
    const DWORD second = probe_exit_code(L"unrestricted-start");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(first, built_in_guard);
    EXPECT_NE(second, built_in_guard);
}

}  // namespace
}  // namespace quillon::testing
