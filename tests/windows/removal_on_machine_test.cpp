// The removal on the real machine: real processes, the real file.
#include "platform/machine_win32.h"
#include "removal/pirate_removal.h"
#include "tests/support/log_texts.h"
#include "tests/support/trojan_traces.h"
#include "tests/support/wow64.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

detection_log remove_on_this_machine() {
    platform::win32_machine machine;
    detection_log log;
    remove_pirate(machine, log);
    return log;
}

TEST(RemovalOnMachine, DeletesAFileNotInUseAndReportsSuccessInBlack) {
    testing::machine_setup setup;
    testing::plant_pirate_image(setup);
    const detection_log log = remove_on_this_machine();
    EXPECT_EQ(log.text, testing::log_texts::removed);
    EXPECT_EQ(log.text_colour, black);
    EXPECT_FALSE(log.scroll_asked);
    EXPECT_FALSE(std::filesystem::exists(testing::pirate_image_path));
}

TEST(RemovalOnMachine, WithoutTheFileReportsBothFailuresInRed) {
    ASSERT_FALSE(std::filesystem::exists(testing::pirate_image_path));
    const detection_log log = remove_on_this_machine();
    EXPECT_EQ(log.text, testing::log_texts::removal_failed);
    EXPECT_EQ(log.text_colour, red);
}

TEST(RemovalOnMachine, EndsTheRunningTrojanBeforeDeleting) {
    testing::machine_setup setup;
    testing::plant_pirate_image(setup);
    const auto& trojan = setup.add<testing::scoped_process>(testing::pirate_image_path);
    ASSERT_TRUE(trojan.ready_by(testing::deadline(60000)));
    const detection_log log = remove_on_this_machine();
    EXPECT_TRUE(trojan.ends_within(30000));
    // The removal does not wait for the process to go, so the file may still
    // be held when it is deleted: either report is right, in its colour.
    if (std::filesystem::exists(testing::pirate_image_path)) {
        EXPECT_EQ(log.text_colour, red);
    } else {
        EXPECT_EQ(log.text_colour, black);
    }
}

TEST(RemovalOnMachine, A32BitProgramDeletesFromSysWow64Only) {
    if (!testing::under_wow64()) GTEST_SKIP() << "a 64-bit test program sees the 64-bit System32";
    {
        const testing::native_system_file out_of_sight(testing::pirate_image_path);
        EXPECT_EQ(remove_on_this_machine().text_colour, red);
        EXPECT_TRUE(out_of_sight.exists());
    }
    testing::machine_setup setup;
    testing::plant_pirate_image(setup);
    EXPECT_EQ(remove_on_this_machine().text_colour, black);
    const testing::native_file_view native;
    EXPECT_FALSE(std::filesystem::exists(L"C:\\windows\\syswow64\\KartSvr.exe"));
}

}  // namespace
}  // namespace quillon
