// The real program under faults and long use: every run ends in the exact
// log, the window keeps answering, and nothing grows.
#include "form_driver.h"
#include "machine_fixture.h"
#include "platform/machine_win32.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <fstream>
#include <functional>
#include <memory>

namespace quillon::testing {
namespace {

constexpr wchar_t nothing_found[] = L"检测日志：\r\n   没有检测到上述木马...";
constexpr wchar_t pirate_found[] = L"检测日志：\r\n\r\n发现到 Pirate 2.0，可清除...";
constexpr wchar_t car_thief_found[] = L"检测日志：\r\n\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑";
constexpr wchar_t removed[] = L"检测日志：\r\n\r\nPirate 2.0 木马已经终止。\r\nPirate 2.0 木马已经删除。";
constexpr wchar_t removal_failed[] = L"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马删除失败。";

constexpr wchar_t run_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t golden_fox_server[] =
    L"SOFTWARE\\Classes\\CLSID\\{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}\\InProcServer32";
const std::filesystem::path system_image = L"C:\\windows\\system32\\KartSvr.exe";

std::filesystem::path sleeper() { return program_directory() / L"quillon_sleeper.exe"; }

// A copy of the program in this run's own folder, so that its Linux process
// can be told apart from those of other suites running at the same time.
std::filesystem::path program_copy() {
    static const scoped_file copy(temporary_directory() / L"Quillon.exe", from_host(QUILLON_WIN64_EXE));
    return copy.path();
}

bool responsive(HWND window) {
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
}

struct fault_case {
    const char* name;
    std::function<void(machine_setup&)> arrange;  // before the program starts
    std::size_t button;                       // 0: 检查, 3: 清除病毒
    const wchar_t* text;
    ink colour;
};

void run_fault_cases(const std::vector<fault_case>& cases) {
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_setup setup;
        c.arrange(setup);
        form_driver driver(program_copy());
        ASSERT_TRUE(driver.form());
        const std::vector<HWND> controls = driver.controls();
        driver.click(controls[c.button]);
        EXPECT_TRUE(driver.wait_for_text(controls[2], c.text));
        EXPECT_EQ(driver.text_ink(controls[2]), c.colour);
        EXPECT_TRUE(responsive(driver.form()));
    }
}

void add_key_with(machine_setup& setup, const wchar_t* subkey, const wchar_t* name, DWORD type,
                  const void* data, DWORD size) {
    setup.add<scoped_registry_key>(subkey).set(name, type, data, size);
}

TEST(Faults, OddRegistryValuesEndInTheExactLog) {
    static const std::wstring huge(32000, L'x');
    static const wchar_t trojan_path[] = L"C:\\WINDOWS\\system32\\KartSvr.exe";
    static const unsigned long long qword = 42;
    run_fault_cases({
        {"32,000 characters", [](machine_setup& r) {
             add_key_with(r, golden_fox_server, L"", REG_SZ, huge.c_str(),
                          static_cast<DWORD>((huge.size() + 1) * sizeof(wchar_t)));
         }, 0, nothing_found, ink::blue},
        {"REG_EXPAND_SZ", [](machine_setup& r) {
             add_key_with(r, run_key, L"KartSvr", REG_EXPAND_SZ, trojan_path, sizeof(trojan_path));
         }, 0, car_thief_found, ink::red},
        {"REG_QWORD", [](machine_setup& r) {
             add_key_with(r, run_key, L"KartSvr", REG_QWORD, &qword, sizeof(qword));
         }, 0, nothing_found, ink::blue},
        {"REG_NONE", [](machine_setup& r) {
             add_key_with(r, run_key, L"KartSvr", REG_NONE, nullptr, 0);
         }, 0, nothing_found, ink::blue},
    });
}

TEST(Faults, OddWindowsDirectoriesNeverNameAnotherFile) {
    static const std::wstring very_long = L"C:\\" + std::wstring(30000, L'w');
    run_fault_cases({
        {"windir undefined, a GenProtect.exe at the drive's root", [](machine_setup& r) {
             r.add<scoped_file>(L"C:\\GenProtect.exe");
             r.add<scoped_environment_variable>(L"windir", nullptr);
         }, 0, nothing_found, ink::blue},
        {"windir 30,000 characters", [](machine_setup& r) {
             r.add<scoped_environment_variable>(L"windir", very_long.c_str());
         }, 0, nothing_found, ink::blue},
        {"windir outside code page 936, its best fit holding the file", [](machine_setup& r) {
             r.add<scoped_file>(L"C:\\windows\\GenProtect.exe");
             r.add<scoped_environment_variable>(L"windir", L"C:\\wïndows");
         }, 0, nothing_found, ink::blue},
    });
}

TEST(Faults, AKartSvrThatCannotBeDeletedReportsFailure) {
    run_fault_cases({
        {"a directory, checked", [](machine_setup& r) {
             r.add<scoped_directory>(system_image);
         }, 0, pirate_found, ink::red},
        {"a directory, removed", [](machine_setup& r) {
             r.add<scoped_directory>(system_image);
         }, 3, removal_failed, ink::red},
        {"read-only", [](machine_setup& r) {
             ::SetFileAttributesW(r.add<scoped_file>(system_image).path().c_str(),
                                  FILE_ATTRIBUTE_READONLY);
         }, 3, removal_failed, ink::red},
        {"held open by another process", [](machine_setup& r) {
             r.add<scoped_file>(system_image);
             const HANDLE held = ::CreateFileW(system_image.c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, 0, nullptr);
             r.hold(std::shared_ptr<void>(held, [](HANDLE h) { ::CloseHandle(h); }));
         }, 3, removal_failed, ink::red},
    });
    EXPECT_FALSE(std::filesystem::exists(system_image));
}

TEST(Faults, TwoHundredTrojansAreAllEnded) {
    const scoped_file image(system_image, sleeper());
    std::vector<std::unique_ptr<scoped_file>> copies;
    std::vector<std::unique_ptr<scoped_process>> trojans;
    for (int i = 0; i < 200; ++i) {
        const wchar_t* name = i % 2 ? L"KartSvr.exe" : L"KARTSVR.EXE";
        copies.push_back(std::make_unique<scoped_file>(
            temporary_directory() / (L"many" + std::to_wstring(i)) / name, sleeper()));
        trojans.push_back(std::make_unique<scoped_process>(copies.back()->path()));
        ASSERT_TRUE(trojans.back()->started());
    }
    form_driver driver(program_copy());
    ASSERT_TRUE(driver.form());
    const std::vector<HWND> controls = driver.controls();
    driver.click(controls[3]);
    EXPECT_TRUE(driver.wait_for_text(controls[2], removed));
    int survivors = 0;
    for (const auto& trojan : trojans) survivors += trojan->ends_within(5000) ? 0 : 1;
    EXPECT_EQ(survivors, 0);
    EXPECT_FALSE(std::filesystem::exists(system_image));
    EXPECT_TRUE(responsive(driver.form()));
}

TEST(Faults, AProcessGoneBeforeItIsEndedCountsAsEnded) {
    DWORD id = 0;
    {
        const scoped_file copy(temporary_directory() / L"gone" / L"KartSvr.exe", sleeper());
        scoped_process trojan(copy.path());
        ASSERT_TRUE(trojan.started());
        id = trojan.id();
    }  // ended and its handle closed: the id names no process now
    platform::win32_machine machine;
    EXPECT_TRUE(machine.end_process(id));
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
    const std::vector<HWND> controls = driver.controls();
    auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ::SendMessageW(controls[0], BM_CLICK, 0, 0);
            ::SendMessageW(controls[3], BM_CLICK, 0, 0);
        }
    };
    rounds(100);
    const usage first = usage_of(driver);
    ASSERT_GT(first.resident_kb, 0) << "the program's Linux process was not found";
    // Under Wine 8 the three Windows counters read zero; memory is the real measure.
    rounds(900);
    const usage last = usage_of(driver);
    std::printf("after 100 rounds: %ld kB resident, %lu handles, %lu GDI, %lu USER objects\n",
                first.resident_kb, first.handles, first.gdi_objects, first.user_objects);
    std::printf("after 1000 rounds: %ld kB resident, %lu handles, %lu GDI, %lu USER objects\n",
                last.resident_kb, last.handles, last.gdi_objects, last.user_objects);
    EXPECT_LE(last.resident_kb, first.resident_kb + 1024);
    EXPECT_LE(last.handles, first.handles + 2);
    EXPECT_LE(last.gdi_objects, first.gdi_objects + 2);
    EXPECT_LE(last.user_objects, first.user_objects + 2);
    EXPECT_EQ(form_driver::text(controls[2]), removal_failed);
    EXPECT_TRUE(responsive(driver.form()));
}

// Last, as it takes the script host away from the prefix for good.
TEST(ScriptHostMissing, TheRegistryRulesFindNothing) {
    ASSERT_EQ(::SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\WScript.Shell"), ERROR_SUCCESS);
    run_fault_cases({
        {"shell object not registered", [](machine_setup& r) {
             r.add<scoped_registry_value>(run_key, L"KartSvr", L"C:\\WINDOWS\\system32\\KartSvr.exe");
         }, 0, nothing_found, ink::blue},
    });
}

}  // namespace
}  // namespace quillon::testing
