#include "check/detection_log.h"

namespace quillon {

detection_log::detection_log(log_view& view) : view_(view) {
    text_.append(log_header).append(line_break);
    view_.show_text(text_);
    view_.show_colour(colour_);
}

void detection_log::reset() {
    text_.assign(log_header).append(line_break);
    view_.show_text(text_);
}

void detection_log::append(std::u16string_view piece) {
    text_.append(piece);
    view_.show_text(text_);
}

void detection_log::set_colour(colour text_colour) {
    colour_ = text_colour;
    view_.show_colour(colour_);
}

void detection_log::scroll_to_end() { view_.scroll_to_end(); }

}  // namespace quillon
