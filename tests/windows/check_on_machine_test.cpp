// The whole check against real files, registry values and environment.
#include "check/trojan_check.h"
#include "platform/com_win32.h"
#include "platform/machine_win32.h"
#include "tests/support/log_texts.h"
#include "tests/support/trojan_traces.h"
#include "tests/support/wow64.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

using testing::machine_setup;

using namespace testing::log_texts;

// Runs the check once with a fresh machine, log and members, so nothing found in one run carries
// over to the next. The apartment is declared first and so outlives the machine that is used
// inside it.
detection_log check_on_this_machine() {
    const platform::com_apartment apartment;
    platform::win32_machine machine;
    detection_log log;
    probe_members members;
    run_trojan_check(machine, log, members);
    return log;
}

// One planted state and the log it must lead to. The text is a view, so it has to refer to storage
// that outlives the case.
struct machine_case {
    const char* name;
    std::function<void(machine_setup&)> arrange;
    std::u16string_view text;
    colour text_colour;
};

void expect_outcomes(std::initializer_list<machine_case> cases) {
    for (const machine_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and destroyed at its end, so the next case starts without this
        // one's traces. It has to stay alive until the check below has run.
        machine_setup setup;
        c.arrange(setup);
        const detection_log log = check_on_this_machine();
        EXPECT_EQ(log.text, c.text);
        EXPECT_EQ(log.text_colour, c.text_colour);
        EXPECT_TRUE(log.scroll_asked);
    }
}

// Each rule's trace is planted alone, so a case shows that this trace is enough for its message.
// Rules 2 and 3 need lambdas because default arguments are lost when a function is stored in a
// std::function.
TEST(CheckOnMachine, EachOutcomeFromRealFilesAndValues) {
    expect_outcomes({
        {"rule 1 file", testing::plant_kart_thief_365_file,
         kart_thief_365_found, red},
        {"rule 1 directory", testing::plant_kart_thief_365_directory,
         kart_thief_365_found, red},
        {"rule 2", [](machine_setup& r) { testing::plant_golden_fox_server(r); }, golden_fox_found, red},
        {"rule 3", [](machine_setup& r) { testing::plant_car_thief_run_entry(r); }, car_thief_found, red},
        {"rule 4", testing::plant_genprotect,
         genprotect_found, red},
        {"rule 5", [](machine_setup& r) { testing::plant_pirate_image(r); }, pirate_found, red},
        {"rule 3 in other letter case is none",
         [](machine_setup& r) {
             // Differs from pirate_image_path in letter case only, Windows\System32 against
             // WINDOWS\system32, so the expected outcome pins down a case-sensitive comparison of
             // the value.
             testing::plant_car_thief_run_entry(r, L"C:\\Windows\\System32\\KartSvr.exe");
         },
         nothing_found, blue},
        {"none", [](machine_setup&) {}, nothing_found, blue},
    });
}

// With both traces present the log must hold the Golden Fox text and nothing of the car thief, as
// the whole text is compared.
TEST(CheckOnMachine, TheGoldenFoxIsProbedBeforeTheAutostartEntry) {
    expect_outcomes({
        {"rules 2 and 3",
         [](machine_setup& r) {
             testing::plant_golden_fox_server(r);
             testing::plant_car_thief_run_entry(r);
         },
         golden_fox_found, red},
    });
}

TEST(Wow64Views, TheCheckSeesWhatA32BitProgramSees) {
    if (!testing::under_wow64()) GTEST_SKIP() << "a 64-bit test program sees the 64-bit views";
    expect_outcomes({
        {"KartSvr.exe in SysWOW64", [](machine_setup& r) { testing::plant_pirate_image(r); },
         pirate_found, red},
        {"KartSvr.exe only in the 64-bit System32",
         [](machine_setup& r) { r.add<testing::native_system_file>(testing::pirate_image_path); },
         nothing_found, blue},
        {"autostart entry in the 32-bit view (Wow6432Node)",
         [](machine_setup& r) {
             // The flag names the registry view outright. This case and the next plant the same
             // key, name and data, so the view alone decides the outcome.
             r.add<testing::scoped_registry_value>(testing::run_key, testing::car_thief_value_name,
                                          testing::pirate_image_path, KEY_WOW64_32KEY);
         },
         car_thief_found, red},
        {"autostart entry only in the 64-bit view",
         [](machine_setup& r) {
             r.add<testing::scoped_registry_value>(testing::run_key, testing::car_thief_value_name,
                                                   testing::pirate_image_path, KEY_WOW64_64KEY);
         },
         nothing_found, blue},
    });
    // The 32-bit program's system32 is SysWOW64.
    machine_setup setup;
    testing::plant_pirate_image(setup);
    // Declared after the setup and so destroyed before it: redirection is back on when the setup
    // removes the file, and the path leads to SysWOW64 again, where the file was written.
    const testing::native_file_view native;
    EXPECT_TRUE(std::filesystem::exists(L"C:\\windows\\syswow64\\KartSvr.exe"));
    EXPECT_FALSE(std::filesystem::exists(L"C:\\windows\\system32\\KartSvr.exe"));
}

}  // namespace
}  // namespace quillon
