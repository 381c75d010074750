// Ending real processes by image name through the Win32 layer.
#include "platform/machine_win32.h"
#include "removal/kill_process.h"
#include "tests/support/trojan_traces.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::deadline;

struct copy_case {
    const wchar_t* folder;
    const wchar_t* name;
    bool ended;
};

TEST(EndProcesses, EndsEveryKartSvrInAnyCaseFromAnyFolderAndNothingElse) {
    const copy_case cases[] = {
        {L"a", L"KartSvr.exe", true},
        {L"b", L"KartSvr.exe", true},
        {L"c", L"KARTSVR.EXE", true},
        {L"d", L"kartsvr.exe", true},
        {L"e", L"xKartSvr.exe", false},
        {L"f", L"KartSvr.exe.bak.exe", false},
    };
    testing::machine_setup setup;
    std::vector<const testing::scoped_process*> processes;
    const deadline started(60000);
    for (const copy_case& c : cases) {
        processes.push_back(&testing::start_kart_svr(setup, c.folder, c.name));
        ASSERT_TRUE(processes.back()->ready_by(started));
    }

    platform::win32_machine machine;
    EXPECT_TRUE(killprocess(machine, u"KartSvr.exe"));

    const deadline ended(30000);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::filesystem::path(cases[i].name).string());
        if (cases[i].ended) {
            EXPECT_TRUE(processes[i]->ends_within(ended.remaining()));
        } else {
            EXPECT_FALSE(processes[i]->ends_within(300));
        }
    }
}

// A process that ended after the snapshot was taken, and whose id names no
// process by the time it is to be ended, was ended as wanted.
TEST(EndProcesses, AProcessGoneBeforeItIsEndedCountsAsEnded) {
    DWORD id = 0;
    {
        testing::machine_setup setup;
        const auto& trojan = testing::start_kart_svr(setup, L"gone");
        ASSERT_TRUE(trojan.ready_by(deadline(60000)));
        id = trojan.id();
    }  // ended and its handle closed
    ASSERT_TRUE(testing::id_gone_by(id, deadline(30000))) << "process " << id << " still opens";
    platform::win32_machine machine;
    EXPECT_TRUE(machine.end_process(id));
}

// A process that may not be opened to be ended was not ended: the removal
// must not count it as gone.
TEST(EndProcesses, AProcessItMayNotOpenCountsAsFailed) {
    testing::machine_setup setup;
    const auto& trojan = testing::start_guarded_kart_svr(setup, L"guarded");
    ASSERT_TRUE(trojan.ready_by(deadline(60000)));
    ASSERT_EQ(testing::error_opening_to_end(trojan.id()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    platform::win32_machine machine;
    EXPECT_FALSE(machine.end_process(trojan.id()));
    EXPECT_FALSE(trojan.ends_within(300));
}

// Windows keeps an ended process's object, and its id, while any handle to
// it is open: a handle the Win32 layer forgot would keep it so for the
// program's life.
TEST(EndProcesses, LeavesNoHandleOpenOnTheEndedProcess) {
    testing::machine_setup setup;
    testing::scoped_process& trojan = testing::start_kart_svr(setup, L"leak");
    ASSERT_TRUE(trojan.ready_by(deadline(60000)));
    const DWORD id = trojan.id();

    platform::win32_machine machine;
    ASSERT_TRUE(machine.end_process(id));
    ASSERT_TRUE(trojan.ends_within(30000));
    trojan.close_handle();

    const bool gone = testing::wait_until(deadline(10000), [id] {
        const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
        if (!process) return true;
        ::CloseHandle(process);
        return false;
    });
    EXPECT_TRUE(gone) << "process " << id << " still has an open handle";
}

}  // namespace
}  // namespace quillon
