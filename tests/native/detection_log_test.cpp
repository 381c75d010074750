#include "check/detection_log.h"
#include "tests/support/recording_view.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

constexpr std::u16string_view header_line = u"检测日志：\r\n";

TEST(DetectionLog, StartsAsTheHeaderLineInTheDefaultColour) {
    testing::recording_view view;
    const detection_log log(view);
    EXPECT_EQ(log.text(), header_line);
    EXPECT_EQ(view.text, header_line);
    EXPECT_FALSE(view.text_colour.has_value());
    EXPECT_EQ(view.scrolls, 0);
}

TEST(DetectionLog, ResetLeavesTheHeaderLineAndKeepsTheColour) {
    testing::recording_view view;
    detection_log log(view);
    log.append(u"\r\n发现到 Pirate 2.0，可清除...");
    log.set_colour(blue);
    log.reset();
    EXPECT_EQ(view.text, header_line);
    EXPECT_EQ(view.text_colour, blue);
    EXPECT_EQ(log.text_colour(), blue);
}

TEST(DetectionLog, AppendJoinsThePieceAsGiven) {
    struct piece_case {
        std::u16string_view piece;
        std::u16string_view expected;
    };
    const piece_case cases[] = {
        {u"message", u"检测日志：\r\nmessage"},
        {u"\r\nmessage", u"检测日志：\r\n\r\nmessage"},
        {u"", u"检测日志：\r\n"},
    };
    for (const piece_case& c : cases) {
        testing::recording_view view;
        detection_log log(view);
        log.append(c.piece);
        EXPECT_EQ(view.text, c.expected);
        EXPECT_EQ(log.text(), c.expected);
    }
}

TEST(DetectionLog, ColourAppliesToTheWholeBoxAtOnce) {
    testing::recording_view view;
    detection_log log(view);
    log.append(u"earlier text");
    const int writes = view.text_writes;
    log.set_colour(red);
    EXPECT_EQ(view.text_colour, red);
    EXPECT_EQ(view.text_writes, writes);  // the view recolours; nothing is rewritten
}

TEST(DetectionLog, ScrollToEndOnlyAsksTheView) {
    testing::recording_view view;
    detection_log log(view);
    log.scroll_to_end();
    EXPECT_EQ(view.scrolls, 1);
    EXPECT_EQ(view.text, header_line);
}

TEST(DetectionLog, ABatchShowsTheFinalStateOnceThenScrolls) {
    testing::recording_view view;
    detection_log log(view);
    const int writes = view.text_writes;
    {
        const detection_log::update_batch batch(log);
        log.reset();
        log.set_colour(red);
        log.append(u"\r\nfirst");
        log.scroll_to_end();
        log.append(u"\r\nsecond");
        log.set_colour(blue);
        EXPECT_EQ(view.text_writes, writes);
        EXPECT_EQ(view.scrolls, 0);
    }
    EXPECT_EQ(view.text_writes, writes + 1);
    EXPECT_EQ(view.text, u"检测日志：\r\n\r\nfirst\r\nsecond");
    EXPECT_EQ(view.text_colour, blue);
    EXPECT_EQ(view.scrolls, 1);
    EXPECT_TRUE(view.scrolled_to_final_text());

    log.append(u"!");  // after the batch, updates go straight through again
    EXPECT_EQ(view.text_writes, writes + 2);
}

}  // namespace
}  // namespace quillon
