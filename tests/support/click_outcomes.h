// One runner for the outcomes of the two buttons through the real window:
// each case plants its traces, clicks its button, and sees the exact log
// text in its ink, keeping a screenshot of it.
#pragma once

#include "tests/support/form_driver.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace quillon::testing {

enum class button { check, remove };

struct click_case {
    const char* name;  // also the screenshot's file name
    std::function<void(machine_setup&)> arrange;
    button pressed;
    std::u16string_view text;
    ink colour;
};

// How the program meets the cases: one run for all of them, in order, or a
// new run for each case, started after the case is arranged (for what the
// program takes only at its start, such as its environment).
enum class program_runs { once, for_each_case };

// Runs one case against a program already started: the case is arranged in
// the setup given.
void expect_click_outcome(form_driver& driver, const click_case& c, const machine_setup& setup);

// Runs the cases against the program. Any process a case starts (a
// KartSvr.exe) is ready before the click and must have ended after it.
void expect_click_outcomes(const std::filesystem::path& exe, std::span<const click_case> cases,
                           program_runs runs);

// Where the window tests keep their screenshots.
std::filesystem::path screenshot_path(std::string_view name);

}  // namespace quillon::testing
