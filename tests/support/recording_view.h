// A log view that remembers what the log told it.
#pragma once

#include "check/detection_log.h"

#include <optional>
#include <string>

namespace quillon::testing {

class recording_view final : public log_view {
public:
    std::u16string text;
    std::optional<colour> text_colour;
    int text_writes = 0;
    int scrolls = 0;
    int scrolls_at_last_write = 0;  // scrolls already made when the text last changed

    void show_text(std::u16string_view shown) override {
        text = shown;
        ++text_writes;
        scrolls_at_last_write = scrolls;
    }
    void show_colour(std::optional<colour> shown) override { text_colour = shown; }
    void scroll_to_end() override { ++scrolls; }

    // Scrolled after the final text was shown.
    bool scrolled_to_final_text() const { return scrolls > scrolls_at_last_write; }
};

}  // namespace quillon::testing
