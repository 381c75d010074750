// The real program under faults and long use: every run ends in the exact
// log, the window keeps answering, and nothing grows.
#include "tests/support/click_outcomes.h"
#include "tests/support/log_texts.h"
#include "tests/support/memory_growth.h"
#include "tests/support/trojan_traces.h"

#include <gtest/gtest.h>

#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

namespace quillon::testing {
namespace {

using namespace log_texts;

// A copy of the program in this run's own folder, so that its Linux process
// can be told apart from those of other suites running at the same time.
std::filesystem::path program_copy() {
    static const scoped_file copy(temporary_directory() / L"Quillon.exe", from_host(QUILLON_PROGRAM_EXE));
    return copy.path();
}

// How many processes named KartSvr.exe, in any letter case, run now: the
// test's own count, through the process snapshot.
int running_kart_svr_count() {
    const platform::unique_file_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        count += _wcsicmp(entry.szExeFile, L"KartSvr.exe") == 0;
    }
    return count;
}

// Each case arranged before the program starts: it takes its environment then.
void run_fault_cases(std::initializer_list<click_case> cases) {
    expect_click_outcomes(program_copy(), {cases.begin(), cases.size()}, program_runs::for_each_case);
}

TEST(Faults, OddRegistryValuesEndInTheExactLog) {
    static const std::wstring huge(32000, L'x');
    static const unsigned long long qword = 42;
    run_fault_cases({
        {"32,000 characters", [](machine_setup& r) {
             plant_golden_fox_server(r, huge);
         }, button::check, nothing_found, ink::blue},
        {"REG_EXPAND_SZ", [](machine_setup& r) {
             plant_car_thief_run_value(r, REG_EXPAND_SZ, pirate_image_path, sizeof(pirate_image_path));
         }, button::check, car_thief_found, ink::red},
        {"REG_QWORD", [](machine_setup& r) {
             plant_car_thief_run_value(r, REG_QWORD, &qword, sizeof(qword));
         }, button::check, nothing_found, ink::blue},
        {"REG_NONE", [](machine_setup& r) {
             plant_car_thief_run_value(r, REG_NONE, nullptr, 0);
         }, button::check, nothing_found, ink::blue},
    });
}

TEST(Faults, OddWindowsDirectoriesNeverNameAnotherFile) {
    static const std::wstring very_long = L"C:\\" + std::wstring(30000, L'w');
    run_fault_cases({
        {"windir undefined, a GenProtect.exe at the drive's root", [](machine_setup& r) {
             r.add<scoped_file>(L"C:\\GenProtect.exe");
             r.add<scoped_environment_variable>(L"windir", nullptr);
         }, button::check, nothing_found, ink::blue},
        {"windir 30,000 characters", [](machine_setup& r) {
             r.add<scoped_environment_variable>(L"windir", very_long.c_str());
         }, button::check, nothing_found, ink::blue},
        {"windir outside code page 936, its best fit holding the file", [](machine_setup& r) {
             r.add<scoped_file>(L"C:\\windows\\GenProtect.exe");
             r.add<scoped_environment_variable>(L"windir", L"C:\\wïndows");
         }, button::check, nothing_found, ink::blue},
    });
}

TEST(Faults, AKartSvrThatCannotBeDeletedReportsFailure) {
    run_fault_cases({
        {"a directory, checked", [](machine_setup& r) {
             r.add<scoped_directory>(pirate_image_path);
         }, button::check, pirate_found, ink::red},
        {"a directory, removed", [](machine_setup& r) {
             r.add<scoped_directory>(pirate_image_path);
         }, button::remove, removal_failed, ink::red},
        {"read-only", [](machine_setup& r) {
             ::SetFileAttributesW(plant_pirate_image(r).path().c_str(), FILE_ATTRIBUTE_READONLY);
         }, button::remove, removal_failed, ink::red},
        {"held open by another process", [](machine_setup& r) {
             plant_pirate_image(r);
             const HANDLE held = ::CreateFileW(pirate_image_path, GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, 0, nullptr);
             r.hold(std::shared_ptr<void>(held, [](HANDLE h) { ::CloseHandle(h); }));
         }, button::remove, removal_failed, ink::red},
    });
    EXPECT_FALSE(std::filesystem::exists(pirate_image_path));
}

// What is left of this suite's own bound, less a minute for what follows
// it: scripts/wine-run gives the suite QUILLON_RUN_SECONDS from its start, a
// minute inside CTest's limit, and the suite has run since its process
// began.
DWORD milliseconds_left_of_the_run() {
    wchar_t text[16]{};
    const DWORD length = ::GetEnvironmentVariableW(L"QUILLON_RUN_SECONDS", text, 16);
    const long long bound = length > 0 && length < 16 ? std::wcstol(text, nullptr, 10) * 1000LL : 540000;
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    const long long left = bound - (ticks(now) - ticks(created)) / 10000 - 60000;
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

TEST(Faults, TwoHundredTrojansAreAllEnded) {
    constexpr int count = 200;
    machine_setup setup;
    plant_pirate_image(setup);
    // The bound is this machine's: one stand-in's start, timed, times the
    // count, four times over (a minute at least), inside what is left of the
    // suite's own bound. It exists so that the test ends; a loaded machine
    // takes longer, and each wait ends as soon as the stand-ins are there.
    const DWORD first_started = ::GetTickCount();
    start_kart_svr(setup, L"many0", L"KARTSVR.EXE");
    ASSERT_TRUE(setup.processes().back()->ready_by(deadline(milliseconds_left_of_the_run())))
        << "one stand-in was not ready within what was left of the suite's bound";
    const DWORD one = ::GetTickCount() - first_started;
    const DWORD bound = std::min(std::max<DWORD>(60000, one * count * 4), milliseconds_left_of_the_run());
    const deadline limit(bound);
    const auto name_of = [](int i) { return i % 2 ? L"KartSvr.exe" : L"KARTSVR.EXE"; };
    for (int i = 1; i < count; ++i) start_kart_svr(setup, L"many" + std::to_wstring(i), name_of(i));
    ASSERT_EQ(setup.processes().size(), static_cast<std::size_t>(count));
    // Starting them is this test's set-up, not what it tests: a stand-in
    // that ended, or never started, before it was ready (seen once, beside
    // the round trips' load) is started once again, and said so.
    std::vector<const scoped_process*> trojans = setup.processes();
    for (int i = 0; i < count; ++i) {
        if (trojans[i]->ready_by(limit)) continue;
        std::cout << "stand-in " << i << " " << trojans[i]->state() << " before it was ready; started again\n";
        trojans[i] = &start_kart_svr(setup, L"again" + std::to_wstring(i), name_of(i));
        ASSERT_TRUE(trojans[i]->ready_by(limit))
            << "stand-in " << i << " of " << count << " was not ready within " << bound
            << " ms, started twice (the first took " << one << " ms here): it " << trojans[i]->state();
    }
    ASSERT_EQ(running_kart_svr_count(), count) << "not every stand-in runs as KartSvr.exe";
    form_driver driver(program_copy());
    ASSERT_TRUE(driver.form());
    driver.click(driver.remove_button());
    EXPECT_TRUE(driver.wait_for_log(removed));
    EXPECT_TRUE(all_end_by(trojans, limit))
        << "not every stand-in ended within " << bound << " ms; the first took " << one << " ms to start";
    EXPECT_FALSE(std::filesystem::exists(pirate_image_path));
    EXPECT_TRUE(driver.responsive());
}

struct usage {
    long resident_kb = 0;
    DWORD handles = 0;
    DWORD gdi_objects = 0;
    DWORD user_objects = 0;
};

usage usage_of(const form_driver& driver) {
    usage now;
    // The copy's folder names this run, and only its program runs from there.
    const std::string marker = (temporary_directory() / L"Quillon.exe").string();
    now.resident_kb = linux_memory_of(marker).value_or(linux_memory{}).resident_kb;
    ::GetProcessHandleCount(driver.process().handle(), &now.handles);
    now.gdi_objects = ::GetGuiResources(driver.process().handle(), GR_GDIOBJECTS);
    now.user_objects = ::GetGuiResources(driver.process().handle(), GR_USEROBJECTS);
    return now;
}

TEST(LongUse, AThousandChecksAndRemovalsLeaveNothingBehind) {
    form_driver driver(program_copy());
    ASSERT_TRUE(driver.form());
    auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(form_driver::send(driver.check_button(), BM_CLICK)) << "round " << i;
            ASSERT_TRUE(form_driver::send(driver.remove_button(), BM_CLICK)) << "round " << i;
        }
    };
    // A failed round ends the test, not just the rounds: no more rounds
    // against a program that no longer answers.
    ASSERT_NO_FATAL_FAILURE(rounds(100));
    const usage first = usage_of(driver);
    ASSERT_GT(first.resident_kb, 0) << "the program's Linux process was not found";
    // Under Wine 8 the three Windows counters read zero; memory is the real
    // measure, taken halfway too (see memory_growth.h).
    ASSERT_NO_FATAL_FAILURE(rounds(450));
    const usage halfway = usage_of(driver);
    ASSERT_NO_FATAL_FAILURE(rounds(450));
    const usage last = usage_of(driver);
    std::printf("after 100 rounds: %ld kB resident, %lu handles, %lu GDI, %lu USER objects\n",
                first.resident_kb, first.handles, first.gdi_objects, first.user_objects);
    std::printf("after 550 rounds: %ld kB resident\n", halfway.resident_kb);
    std::printf("after 1000 rounds: %ld kB resident, %lu handles, %lu GDI, %lu USER objects\n",
                last.resident_kb, last.handles, last.gdi_objects, last.user_objects);
    EXPECT_EQ(memory_leak_seen(first.resident_kb, halfway.resident_kb, last.resident_kb), "");
    EXPECT_LE(last.handles, first.handles + 2);
    EXPECT_LE(last.gdi_objects, first.gdi_objects + 2);
    EXPECT_LE(last.user_objects, first.user_objects + 2);
    EXPECT_EQ(driver.log_text(), removal_failed);
    EXPECT_TRUE(driver.responsive());
}

TEST(ScriptHostMissing, TheRegistryRulesFindNothing) {
    const scoped_hidden_key shell_prog_id(L"SOFTWARE\\Classes\\WScript.Shell");
    ASSERT_TRUE(shell_prog_id.hidden());
    run_fault_cases({
        {"shell object not registered", [](machine_setup& r) { plant_car_thief_run_entry(r); },
         button::check, nothing_found, ink::blue},
    });
}

TEST(ScriptHostMissing, TheShellObjectIsBackAfterwards) {
    { const scoped_hidden_key shell_prog_id(L"SOFTWARE\\Classes\\WScript.Shell"); }
    run_fault_cases({
        {"shell object registered again", [](machine_setup& r) { plant_car_thief_run_entry(r); },
         button::check, car_thief_found, ink::red},
    });
}

}  // namespace
}  // namespace quillon::testing
