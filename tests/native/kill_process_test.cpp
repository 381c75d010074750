#include "tests/support/fake_machine.h"
#include "removal/kill_process.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::fake_machine;
using testing::fake_process;
using testing::operation;

const std::u16string target = u"KartSvr.exe";

struct name_case {
    std::u16string_view image_name;
    bool ended;
};

TEST(KillProcess, EndsWholeNamesInAnyLetterCaseOnly) {
    const name_case cases[] = {
        {u"KartSvr.exe", true},
        {u"KARTSVR.EXE", true},
        {u"kartsvr.exe", true},
        {u"kArTsVr.ExE", true},
        {u"xKartSvr.exe", false},
        {u"KartSvr.exe.bak", false},
        {u"KartSvr.ex", false},
        {u"KartSvr", false},
        {u"C:\\WINDOWS\\system32\\KartSvr.exe", false},
        {u" KartSvr.exe", false},
        {u"KartSvr.exe ", false},
        {u"ＫartSvr.exe", false},  // full-width K
        {u"", false},
    };
    testing::fake_machine machine;
    platform::process_id id = 100;
    for (const name_case& c : cases) machine.processes.push_back({id++, std::u16string(c.image_name)});

    EXPECT_TRUE(killprocess(machine, target));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fake_process& process = machine.processes[i];
        EXPECT_EQ(!process.running, cases[i].ended) << "case " << i;
    }
    EXPECT_EQ(machine.count(operation::end_process), 4);
    EXPECT_EQ(machine.open_snapshots, 0);
    EXPECT_EQ(target, u"KartSvr.exe");
}

TEST(KillProcess, NoSnapshotDoesNothing) {
    testing::fake_machine machine;
    machine.snapshot_fails = true;
    machine.processes.push_back({7, u"KartSvr.exe"});
    EXPECT_TRUE(killprocess(machine, target));
    EXPECT_EQ(machine.calls.size(), 1u);
    EXPECT_EQ(machine.running_names().size(), 1u);
}

TEST(KillProcess, NoMatchOnlyWalksAndReleasesTheSnapshot) {
    testing::fake_machine machine;
    machine.processes = {{4, u"System"}, {8, u"explorer.exe"}};
    EXPECT_TRUE(killprocess(machine, target));
    EXPECT_EQ(machine.calls.size(), 1u);
    EXPECT_EQ(machine.open_snapshots, 0);
}

TEST(KillProcess, AProcessThatResistsDoesNotStopTheWalk) {
    struct resist_case {
        const char* name;
        bool refuses_open;
        bool refuses_end;
    };
    const resist_case cases[] = {{"cannot open", true, false}, {"cannot end", false, true}};
    for (const resist_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::fake_machine machine;
        machine.processes = {{1, u"KartSvr.exe"},
                             {2, u"KartSvr.exe", c.refuses_open, c.refuses_end},
                             {3, u"kartsvr.exe"}};
        EXPECT_FALSE(killprocess(machine, target));
        EXPECT_EQ(machine.running_names(), std::vector<std::u16string>{u"KartSvr.exe"});
        EXPECT_EQ(machine.count(operation::end_process), 3);
        EXPECT_EQ(machine.open_snapshots, 0);
    }
}

TEST(KillProcess, AProcessThatExitsAfterTheSnapshotCountsAsEnded) {
    testing::fake_machine machine;
    machine.processes = {{1, u"KartSvr.exe"}};
    machine.processes[0].exits_after_snapshot = true;
    EXPECT_TRUE(killprocess(machine, target));
    EXPECT_EQ(machine.count(operation::end_process), 1);
}

}  // namespace
}  // namespace quillon
