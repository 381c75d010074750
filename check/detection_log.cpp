#include "check/detection_log.h"

#include <utility>

namespace quillon {

detection_log::detection_log(log_view& view) : view_(view) {
    text_.append(log_header).append(line_break);
    view_.show_text(text_);
    view_.show_colour(colour_);
}

void detection_log::reset() {
    text_.assign(log_header).append(line_break);
    show_text();
}

void detection_log::append(std::u16string_view piece) {
    text_.append(piece);
    show_text();
}

void detection_log::set_colour(colour text_colour) {
    colour_ = text_colour;
    show_colour();
}

void detection_log::scroll_to_end() {
    if (batches_ > 0) {
        scroll_asked_ = true;
    } else {
        view_.scroll_to_end();
    }
}

void detection_log::show_text() {
    if (batches_ > 0) {
        text_changed_ = true;
    } else {
        view_.show_text(text_);
    }
}

void detection_log::show_colour() {
    if (batches_ > 0) {
        colour_changed_ = true;
    } else {
        view_.show_colour(colour_);
    }
}

detection_log::update_batch::update_batch(detection_log& log) noexcept : log_(log) {
    ++log_.batches_;
}

detection_log::update_batch::~update_batch() {
    if (--log_.batches_ > 0) return;
    if (std::exchange(log_.text_changed_, false)) log_.view_.show_text(log_.text_);
    if (std::exchange(log_.colour_changed_, false)) log_.view_.show_colour(log_.colour_);
    if (std::exchange(log_.scroll_asked_, false)) log_.view_.scroll_to_end();
}

}  // namespace quillon
