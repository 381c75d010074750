#include "tests/support/click_outcomes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillon::testing {

void expect_click_outcome(form_driver& driver, const click_case& c, const machine_setup& setup) {
    const deadline limit(form_driver::patience_ms);
    for (const scoped_process* started : setup.processes()) {
        ASSERT_TRUE(started->ready_by(limit));
    }
    const bool text_changes = driver.log_text() != c.text;
    const std::vector<DWORD> shown_before = driver.pixels_of(driver.log_box());
    driver.click(c.pressed == button::check ? driver.check_button() : driver.remove_button());
    EXPECT_TRUE(driver.wait_for_log(c.text));
    // The box holds its new text before the screen shows it: until then the
    // screen shows the last outcome, which may have had the same ink.
    if (text_changes) {
        EXPECT_TRUE(driver.eventually([&] { return driver.pixels_of(driver.log_box()) != shown_before; }))
            << "the screen still shows the log box as it was before the click";
    }
    EXPECT_EQ(driver.wait_for_ink(driver.log_box(), c.colour), c.colour);
    driver.save_screenshot(screenshot_path(c.name));
    EXPECT_TRUE(all_end_by(setup.processes(), limit));
    EXPECT_TRUE(driver.responsive());
}

void expect_click_outcomes(const std::filesystem::path& exe, std::span<const click_case> cases,
                           program_runs runs) {
    std::unique_ptr<form_driver> driver;
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_setup setup;
        c.arrange(setup);
        if (!driver || runs == program_runs::for_each_case) {
            driver.reset();  // the last run ends before the next starts
            driver = std::make_unique<form_driver>(exe);
        }
        ASSERT_TRUE(driver->form());
        expect_click_outcome(*driver, c, setup);
    }
}

std::filesystem::path screenshot_path(std::string_view name) {
    std::wstring file;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        file.push_back(plain ? static_cast<wchar_t>(c) : L'_');
    }
    return from_host(QUILLON_SCREENSHOT_DIR) / (file + L".bmp");
}

}  // namespace quillon::testing
