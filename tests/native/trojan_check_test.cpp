/*
 * Runs the trojan check against an in-memory machine and compares the log, the probe members and
 * the recorded calls with what each rule should give. A test plants paths, registry values or
 * environment entries first, then runs the check, then reads the results. The fixture keeps one
 * machine, log and member set, so a test can run the check twice and see what carries over;
 * check_on instead gives each run a fresh log and fresh members.
 */
#include "check/known_paths.h"
#include "check/registry_probes.h"
#include "check/trojan_check.h"
#include "tests/support/fake_machine.h"
#include "tests/support/log_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

using testing::fake_machine;
namespace log_texts = testing::log_texts;
using testing::operation;

constexpr std::u16string_view windows_directory = u"C:\\windows";
// The fake machine compares paths character by character, so this must stay the windows directory
// above plus the file name, or the planted file and the probed path would no longer meet.
constexpr std::u16string_view genprotect_path = u"C:\\windows\\GenProtect.exe";

// One check on a machine of its own, from a fresh window state.
detection_log check_on(fake_machine& machine) {
    detection_log log;
    probe_members members;
    run_trojan_check(machine, log, members);
    return log;
}

// The fourth rule builds its path from windir, so the usual machine defines it; a test about its
// absence erases it again.
fake_machine machine_with_windows_directory() {
    fake_machine machine;
    machine.environment[u"windir"] = std::u16string(windows_directory);
    return machine;
}

// The framework builds a new fixture for each test, so state carries over only between check()
// calls inside one test body.
class TrojanCheck : public ::testing::Test {
protected:
    void check() { run_trojan_check(machine, log, members); }

    fake_machine machine = machine_with_windows_directory();
    detection_log log;
    probe_members members;
};

struct outcome_case {
    const char* name;
    // Called after windir is set, so a case adds only the single trace its rule looks for.
    std::function<void(fake_machine&)> arrange;
    std::u16string_view text;
    colour text_colour;
};

TEST(TrojanCheckOutcomes, EachGivesItsExactTextAndColourAndScrolls) {
    const outcome_case cases[] = {
        {"rule 1",
         [](auto& m) { m.paths.insert(std::u16string(kart_thief_365_file)); },
         log_texts::kart_thief_365_found, red},
        {"rule 2",
         [](auto& m) { m.registry[std::u16string(golden_fox_server_key)] = std::u16string(golden_fox_library); },
         log_texts::golden_fox_found, red},
        {"rule 3",
         [](auto& m) { m.registry[std::u16string(car_thief_run_value)] = std::u16string(pirate_image_file); },
         log_texts::car_thief_found, red},
        {"rule 4",
         [](auto& m) { m.paths.insert(std::u16string(genprotect_path)); },
         log_texts::genprotect_found, red},
        {"rule 5",
         [](auto& m) { m.paths.insert(std::u16string(pirate_image_file)); },
         log_texts::pirate_found, red},
        {"none", [](auto&) {}, log_texts::nothing_found, blue},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own machine: the path planted for rule 1 would otherwise still be
        // there for rule 2 and win, since the first match ends the check.
        fake_machine machine = machine_with_windows_directory();
        c.arrange(machine);
        const detection_log result = check_on(machine);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.text_colour, c.text_colour);
        EXPECT_TRUE(result.scroll_asked);
    }
}

TEST_F(TrojanCheck, FirstMatchWinsAndLaterProbesDoNotRun) {
    machine.paths.insert(std::u16string(kart_thief_365_file));
    machine.paths.insert(std::u16string(pirate_image_file));
    check();
    EXPECT_EQ(log.text, log_texts::kart_thief_365_found);
    EXPECT_EQ(machine.count(operation::read_registry), 0);
    EXPECT_EQ(machine.count(operation::environment_variable), 0);
    // One call in total means the second planted path was never asked about, which the log text
    // alone could not show.
    EXPECT_EQ(machine.calls.size(), 1u);
}

TEST_F(TrojanCheck, NothingFoundRunsEveryProbeInOrder) {
    check();
    // Comparing the whole list fixes the order and the arguments, and also fails on an extra call,
    // such as a process snapshot or a deletion.
    const std::vector<testing::recorded_call> expected = {
        {operation::path_exists, std::u16string(kart_thief_365_file)},
        {operation::read_registry, std::u16string(golden_fox_server_key)},
        {operation::read_registry, std::u16string(car_thief_run_value)},
        {operation::environment_variable, u"windir"},
        {operation::path_exists, std::u16string(genprotect_path)},
        {operation::path_exists, std::u16string(pirate_image_file)},
    };
    EXPECT_EQ(machine.calls, expected);
    EXPECT_EQ(members.genprotectpath, genprotect_path);
}

TEST(TrojanCheckRegistryRules, ComparisonsAreExact) {
    // The values vary letter case, add quotes or append an argument, so a comparison that ignored
    // case or accepted a substring would report a trojan here.
    const std::pair<std::u16string_view, std::u16string_view> near_misses[] = {
        {golden_fox_server_key, u"c:\\program files\\common files\\microsoft shared\\msinfo\\atmpp2.dll"},
        {golden_fox_server_key, u"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\atmPP2.dll"},
        {car_thief_run_value, u"\"C:\\WINDOWS\\system32\\KartSvr.exe\""},
        {car_thief_run_value, u"C:\\WINDOWS\\system32\\KartSvr.exe /start"},
        {car_thief_run_value, u"C:\\Windows\\System32\\KartSvr.exe"},
    };
    for (const auto& [path, value] : near_misses) {
        fake_machine machine = machine_with_windows_directory();
        machine.registry[std::u16string(path)] = std::u16string(value);
        EXPECT_EQ(check_on(machine).text, log_texts::nothing_found);
    }
}

TEST_F(TrojanCheck, ADirectoryAtTheFirstPathCountsAsTheTrojan) {
    // The machine reports files and directories alike, as PathFileExists does.
    machine.paths.insert(std::u16string(kart_thief_365_file));
    check();
    EXPECT_EQ(log.text, log_texts::kart_thief_365_found);
}

TEST_F(TrojanCheck, WithoutAWindowsDirectoryTheFourthRuleTestsNothing) {
    machine.environment.erase(u"windir");
    // Joining an empty directory with the file name would give exactly this path, so planting it
    // turns such a mistake into a visible match.
    machine.paths.insert(u"\\GenProtect.exe");  // a file at the root of the current drive
    check();
    EXPECT_EQ(log.text, log_texts::nothing_found);
    EXPECT_EQ(members.genprotectpath, u"");
    // Checks that the path was not even probed, whatever the answer would have been.
    for (const auto& call : machine.calls) EXPECT_NE(call.argument, u"\\GenProtect.exe");
}

TEST_F(TrojanCheck, RunningTwiceGivesTheSameText) {
    machine.paths.insert(std::u16string(pirate_image_file));
    check();
    // Copied before the second run, because check() writes into the same log.
    const detection_log first = log;
    check();
    EXPECT_EQ(log, first);
}

TEST_F(TrojanCheck, ColourStartsRedWhateverItWasBefore) {
    // Blue is what a run that found nothing leaves behind; the match that follows must not inherit
    // it.
    log.set_colour(blue);
    machine.paths.insert(std::u16string(pirate_image_file));
    check();
    EXPECT_EQ(log.text_colour, red);
}

TEST_F(TrojanCheck, FailedProbesLeaveEmptyMembersAfterAnEarlierSuccess) {
    // Both values are readable but match no rule, so the check passes both registry probes and
    // leaves both members filled.
    machine.registry[std::u16string(golden_fox_server_key)] = u"C:\\some.dll";
    machine.registry[std::u16string(car_thief_run_value)] = u"C:\\other.exe";
    check();
    EXPECT_EQ(members.inprocserver, u"C:\\some.dll");
    EXPECT_EQ(members.runentry, u"C:\\other.exe");

    // The values stay in the registry map, but every read now comes back empty. Members still
    // holding the old text would show that a failed probe kept the result of the earlier run.
    machine.shell_available = false;
    check();
    EXPECT_EQ(members.inprocserver, u"");
    EXPECT_EQ(members.runentry, u"");
    EXPECT_EQ(log.text, log_texts::nothing_found);
}

}  // namespace
}  // namespace quillon
