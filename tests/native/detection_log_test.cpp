#include "check/detection_log.h"
#include "tests/support/log_texts.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

constexpr std::u16string_view header_line = testing::log_texts::header;

TEST(DetectionLog, StartsAsTheHeaderLineInTheDefaultColour) {
    const detection_log log;
    EXPECT_EQ(log.text, header_line);
    EXPECT_FALSE(log.text_colour.has_value());
    EXPECT_FALSE(log.scroll_asked);
}

TEST(DetectionLog, ResetLeavesTheHeaderLineKeepsTheColourAndForgetsTheScroll) {
    detection_log log;
    log.append(u"\r\n发现到 Pirate 2.0，可清除...");
    log.set_colour(blue);
    log.scroll_to_end();
    log.reset();
    EXPECT_EQ(log.text, header_line);
    EXPECT_EQ(log.text_colour, blue);
    EXPECT_FALSE(log.scroll_asked);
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
        detection_log log;
        log.append(c.piece);
        EXPECT_EQ(log.text, c.expected);
    }
}

TEST(DetectionLog, ColourAndScrollLeaveTheTextAsItIs) {
    detection_log log;
    log.append(u"earlier text");
    log.set_colour(red);
    log.scroll_to_end();
    EXPECT_EQ(log.text, u"检测日志：\r\nearlier text");
    EXPECT_EQ(log.text_colour, red);  // one colour for the whole box
    EXPECT_TRUE(log.scroll_asked);
}

}  // namespace
}  // namespace quillon
