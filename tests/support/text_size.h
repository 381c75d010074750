// The user's text size, as Windows' "make text bigger" setting sets it: the
// message font, which programs draw their controls in, grown by a
// percentage. Set for the programs started while it lives, and put back
// when it goes.
#pragma once

#include "platform/handles_win32.h"
#include "tests/support/screen.h"

#include <windows.h>

namespace quillon::testing {

class scoped_text_size {
public:
    // 100 leaves the font as it is.
    explicit scoped_text_size(int percent) {
        saved_.cbSize = sizeof(saved_);
        saved_valid_ = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(saved_), &saved_, 0);
        if (!saved_valid_ || percent == 100) return;
        NONCLIENTMETRICSW grown = saved_;
        grown.lfMessageFont.lfHeight = ::MulDiv(saved_.lfMessageFont.lfHeight, percent, 100);
        set(grown);
    }
    ~scoped_text_size() {
        if (saved_valid_) set(saved_);
    }
    scoped_text_size(const scoped_text_size&) = delete;
    scoped_text_size& operator=(const scoped_text_size&) = delete;

    // The message font now, as a program started now makes it: at the DPI
    // it runs at.
    static platform::unique_font message_font() {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        const platform::unique_screen_dc screen(::GetDC(nullptr));
        const int own_dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
        metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, test_dpi(), own_dpi);
        return platform::unique_font(::CreateFontIndirectW(&metrics.lfMessageFont));
    }

private:
    // Written where programs started later read it.
    static void set(NONCLIENTMETRICSW metrics) {
        ::SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                                SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }

    NONCLIENTMETRICSW saved_{};
    bool saved_valid_ = false;
};

}  // namespace quillon::testing
