// The removal on the real machine: real processes, the real file.
#include "platform/machine_win32.h"
#include "removal/pirate_removal.h"
#include "tests/support/log_texts.h"
#include "tests/support/trojan_traces.h"
#include "tests/support/wow64.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

detection_log remove_on(platform::machine& machine) {
    detection_log log;
    remove_pirate(machine, log);
    return log;
}

detection_log remove_on_this_machine() {
    platform::win32_machine machine;
    return remove_on(machine);
}

// The real machine, where the one process the removal finds has gone by the
// time the removal ends it: ended, and its id naming no process any more,
// as a trojan that exits between the snapshot and its ending.
class gone_before_its_ending final : public platform::machine {
public:
    explicit gone_before_its_ending(testing::scoped_process& process) : process_(process) {}

    // True once the removal asked to end the process, gone by then.
    bool went() const { return went_; }

    bool end_process(platform::process_id id) override {
        if (id == process_.id()) {
            ::TerminateProcess(process_.handle(), 1);
            went_ = process_.ends_within(30000);
            process_.close_handle();
            went_ = went_ && testing::id_gone_by(id, testing::deadline(30000));
        }
        return real_.end_process(id);
    }
    bool path_exists(std::u16string_view path) override { return real_.path_exists(path); }
    std::u16string environment_variable(std::u16string_view name) override {
        return real_.environment_variable(name);
    }
    std::optional<std::u16string> read_registry(std::u16string_view path) override {
        return real_.read_registry(path);
    }
    std::unique_ptr<platform::process_snapshot> snapshot_processes() override {
        return real_.snapshot_processes();
    }
    bool delete_file(std::u16string_view path) override { return real_.delete_file(path); }

private:
    platform::win32_machine real_;
    testing::scoped_process& process_;
    bool went_ = false;
};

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

TEST(RemovalOnMachine, ATrojanGoneBeforeItsEndingIsReportedAsEnded) {
    testing::machine_setup setup;
    testing::plant_pirate_image(setup);
    testing::scoped_process& trojan = testing::start_kart_svr(setup, L"going");
    ASSERT_TRUE(trojan.ready_by(testing::deadline(60000)));
    gone_before_its_ending machine(trojan);
    const detection_log log = remove_on(machine);
    ASSERT_TRUE(machine.went()) << "the removal did not find the trojan, or it did not go";
    EXPECT_EQ(log.text, testing::log_texts::removed);
    EXPECT_EQ(log.text_colour, black);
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
