// The detection log: what the log box shows after the last check or removal.
// A plain value: the action works on it, the window shows it once afterwards.
#pragma once

#include "check/colour.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::u16string_view log_header = u"检测日志：";
inline constexpr std::u16string_view line_break = u"\r\n";

struct detection_log {
    std::u16string text = std::u16string(log_header).append(line_break);
    // Empty until an action sets one: the box's default text colour.
    std::optional<colour> text_colour;
    // The last action asked for the box to be scrolled to its last line.
    bool scroll_asked = false;

    // Back to the header line alone; the colour is kept. Every action starts
    // here, so a scroll asked by the one before is forgotten too.
    void reset();
    void append(std::u16string_view piece);
    void set_colour(colour new_colour);
    void scroll_to_end();

    bool operator==(const detection_log&) const = default;
};

}  // namespace quillon
