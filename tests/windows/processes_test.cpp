// Ending real processes by image name, and the removal on the real machine.
#include "check/known_paths.h"
#include "machine_fixture.h"
#include "platform/machine_win32.h"
#include "removal/kill_process.h"
#include "removal/pirate_removal.h"
#include "tests/support/recording_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillon {
namespace {

const std::filesystem::path system_image = L"C:\\WINDOWS\\system32\\KartSvr.exe";

std::filesystem::path sleeper() { return testing::program_directory() / L"quillon_sleeper.exe"; }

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
    std::vector<std::unique_ptr<testing::scoped_file>> files;
    std::vector<std::unique_ptr<testing::scoped_process>> processes;
    for (const copy_case& c : cases) {
        files.push_back(std::make_unique<testing::scoped_file>(
            testing::temporary_directory() / c.folder / c.name, sleeper()));
        processes.push_back(std::make_unique<testing::scoped_process>(files.back()->path()));
        ASSERT_TRUE(processes.back()->started());
    }

    platform::win32_machine machine;
    EXPECT_TRUE(killprocess(machine, u"KartSvr.exe"));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::filesystem::path(cases[i].name).string());
        EXPECT_EQ(processes[i]->ends_within(cases[i].ended ? 5000 : 300), cases[i].ended);
    }
}

struct removal_run {
    std::u16string text;
    std::optional<colour> text_colour;
};

removal_run remove_on_machine() {
    platform::win32_machine machine;
    testing::recording_view view;
    detection_log log(view);
    remove_pirate(machine, log);
    return {view.text, view.text_colour};
}

TEST(RemovalOnMachine, DeletesAFileNotInUseAndReportsSuccessInBlack) {
    const testing::scoped_file image(system_image, sleeper());
    const removal_run run = remove_on_machine();
    EXPECT_EQ(run.text, u"检测日志：\r\n\r\nPirate 2.0 木马已经终止。\r\nPirate 2.0 木马已经删除。");
    EXPECT_EQ(run.text_colour, black);
    EXPECT_FALSE(std::filesystem::exists(system_image));
}

TEST(RemovalOnMachine, WithoutTheFileReportsBothFailuresInRed) {
    ASSERT_FALSE(std::filesystem::exists(system_image));
    const removal_run run = remove_on_machine();
    EXPECT_EQ(run.text, u"检测日志：\r\n\r\nPirate 2.0 木马终止失败。\r\nPirate 2.0 木马删除失败。");
    EXPECT_EQ(run.text_colour, red);
}

TEST(RemovalOnMachine, EndsTheRunningTrojanBeforeDeleting) {
    const testing::scoped_file image(system_image, sleeper());
    const testing::scoped_process trojan(system_image);
    ASSERT_TRUE(trojan.started());
    const removal_run run = remove_on_machine();
    EXPECT_TRUE(trojan.ends_within(5000));
    // The removal does not wait for the process to go, so the file may still
    // be held when it is deleted: either report is right, in its colour.
    if (std::filesystem::exists(system_image)) {
        EXPECT_EQ(run.text_colour, red);
    } else {
        EXPECT_EQ(run.text_colour, black);
    }
}

}  // namespace
}  // namespace quillon
