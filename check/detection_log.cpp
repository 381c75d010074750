/*
 * Plain edits of a value in memory: pieces join the text exactly as given, so callers supply line
 * breaks.
 */
#include "check/detection_log.h"

namespace quillon {

void detection_log::reset() {
    text.assign(log_header).append(line_break);
    scroll_asked = false;
}

void detection_log::append(std::u16string_view piece) { text.append(piece); }

void detection_log::set_colour(colour new_colour) { text_colour = new_colour; }

void detection_log::scroll_to_end() { scroll_asked = true; }

}  // namespace quillon
