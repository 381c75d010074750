#include "check/known_paths.h"
#include "removal/pirate_removal.h"
#include "tests/support/fake_machine.h"
#include "tests/support/log_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

using testing::fake_machine;
using testing::operation;

constexpr std::u16string_view success_text = testing::log_texts::removed;
constexpr std::u16string_view failure_text = testing::log_texts::removal_failed;
constexpr std::u16string_view survivor_text = testing::log_texts::deleted_but_survivor;

struct removal_case {
    const char* name;
    std::function<void(fake_machine&)> arrange;
    std::u16string_view text;
    colour text_colour;
    bool file_left;
};

void add_file(fake_machine& m) { m.paths.insert(std::u16string(pirate_image_file)); }

TEST(PirateRemoval, EachOutcomeGivesItsExactTextAndColourWhateverTheColourBefore) {
    const removal_case cases[] = {
        {"file deleted, nothing running", add_file, success_text, black, false},
        {"file deleted, processes ended",
         [](auto& m) {
             add_file(m);
             m.processes = {{1, u"KartSvr.exe"}, {2, u"KARTSVR.EXE"}};
         },
         success_text, black, false},
        {"no file, nothing running", [](auto&) {}, failure_text, red, false},
        {"file locked",
         [](auto& m) {
             add_file(m);
             m.undeletable_paths.insert(std::u16string(pirate_image_file));
         },
         failure_text, red, true},
        {"file locked and a process survived",
         [](auto& m) {
             add_file(m);
             m.undeletable_paths.insert(std::u16string(pirate_image_file));
             m.processes = {{1, u"KartSvr.exe", true, false}};
         },
         failure_text, red, true},
        {"file deleted but a process survived",
         [](auto& m) {
             add_file(m);
             m.processes = {{1, u"KartSvr.exe", false, true}};
         },
         survivor_text, red, false},
        {"no snapshot, file deleted",
         [](auto& m) {
             add_file(m);
             m.snapshot_fails = true;
         },
         success_text, black, false},
    };
    for (const removal_case& c : cases) {
        for (const colour before : {red, blue, black}) {
            SCOPED_TRACE(c.name);
            fake_machine machine;
            c.arrange(machine);
            detection_log log;
            log.append(u"\r\nan earlier result");
            log.set_colour(before);
            log.scroll_to_end();

            remove_pirate(machine, log);

            EXPECT_EQ(log.text, c.text);
            EXPECT_EQ(log.text_colour, c.text_colour);
            EXPECT_FALSE(log.scroll_asked);
            EXPECT_EQ(machine.paths.contains(std::u16string(pirate_image_file)), c.file_left);
            EXPECT_EQ(machine.open_snapshots, 0);
        }
    }
}

TEST(PirateRemoval, EndsTheProcessesBeforeDeletingTheFile) {
    fake_machine machine;
    add_file(machine);
    machine.processes = {{5, u"KartSvr.exe"}};
    detection_log log;
    remove_pirate(machine, log);
    const std::vector<testing::recorded_call> expected = {
        {operation::snapshot_processes, u""},
        {operation::end_process, u"5"},
        {operation::delete_file, std::u16string(pirate_image_file)},
    };
    EXPECT_EQ(machine.calls, expected);
}

}  // namespace
}  // namespace quillon
