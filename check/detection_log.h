// The detection log: the text and text colour of the log box, through which
// the check and the removal report. It owns both and tells a view whenever
// either changes, so the box always shows exactly what the log holds.
#pragma once

#include "check/colour.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::u16string_view log_header = u"检测日志：";
inline constexpr std::u16string_view line_break = u"\r\n";

class log_view {
public:
    virtual ~log_view() = default;
    virtual void show_text(std::u16string_view text) = 0;
    // Empty: the default text colour of edit boxes.
    virtual void show_colour(std::optional<colour> text_colour) = 0;
    virtual void scroll_to_end() = 0;
};

class detection_log {
public:
    // Starts as the header line in the default colour, and shows that.
    explicit detection_log(log_view& view);

    // Back to the header line alone; the colour is kept.
    void reset();
    void append(std::u16string_view piece);
    void set_colour(colour text_colour);
    void scroll_to_end();

    const std::u16string& text() const { return text_; }
    std::optional<colour> text_colour() const { return colour_; }

    // Holds the view's updates back while it lives; when it goes, the view
    // is shown the final text and colour once, then scrolled if a scroll was
    // asked for. An action's several steps thus redraw the box once.
    class update_batch {
    public:
        explicit update_batch(detection_log& log) noexcept;
        ~update_batch();
        update_batch(const update_batch&) = delete;
        update_batch& operator=(const update_batch&) = delete;

    private:
        detection_log& log_;
    };

private:
    void show_text();
    void show_colour();

    log_view& view_;
    std::u16string text_;
    std::optional<colour> colour_;

    int batches_ = 0;  // batches alive; updates wait for the outermost
    bool text_changed_ = false;
    bool colour_changed_ = false;
    bool scroll_asked_ = false;
};

}  // namespace quillon
