// How the window tests tell the log's colour from the pixels of its box:
// black and dark grey are close, and smoothed text blends into the pale
// yellow background, so each ink is tried at the strengths a smoothed letter
// has, beside the others.
#include "tests/support/ink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace quillon::testing {
namespace {

// The background blended with an ink (0x00RRGGBB) at a strength from 0 to 1.
std::uint32_t blend(std::uint32_t colour, double strength) {
    std::uint32_t pixel = 0;
    for (const int shift : {16, 8, 0}) {
        const double from = (0xFFFFC0 >> shift) & 0xFF;
        const double to = (colour >> shift) & 0xFF;
        pixel |= static_cast<std::uint32_t>(std::lround(from + strength * (to - from))) << shift;
    }
    return pixel;
}

struct letters {
    std::uint32_t colour;
    int pixels;
    std::initializer_list<double> strengths;  // taken in turn
};

const std::initializer_list<double> smoothed = {1.0, 0.9, 0.75, 0.6, 0.5};

// A box of 600 pixels: the background with the letters written over it.
std::vector<std::uint32_t> box(std::initializer_list<letters> text) {
    std::vector<std::uint32_t> pixels(600, 0xFFFFC0);
    std::size_t next = 0;
    for (const letters& l : text) {
        for (int i = 0; i < l.pixels; ++i) {
            pixels[next++ % pixels.size()] = blend(l.colour, l.strengths.begin()[i % l.strengths.size()]);
        }
    }
    return pixels;
}

TEST(Ink, NamesTheColourOfTheText) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> pixels;
        ink expected;
    } cases[] = {
        {"black", box({{0x000000, 60, smoothed}}), ink::black},
        {"dark grey", box({{0x404040, 60, smoothed}}), ink::dark_grey},
        {"red", box({{0xFF0000, 60, smoothed}}), ink::red},
        {"blue", box({{0x0000FF, 60, smoothed}}), ink::blue},
        {"black, full strength only", box({{0x000000, 60, {1.0}}}), ink::black},
        {"dark grey, full strength only", box({{0x404040, 60, {1.0}}}), ink::dark_grey},
        {"black, a fringe of red", box({{0x000000, 60, smoothed}, {0xFF0000, 5, smoothed}}), ink::black},
        {"the background alone", box({}), ink::none},
        {"too few letters", box({{0x000000, 9, {1.0}}}), ink::none},
        {"faint edges only", box({{0x000000, 60, {0.3, 0.2}}}), ink::none},
        {"red and blue alike", box({{0xFF0000, 40, smoothed}, {0x0000FF, 40, smoothed}}), ink::other},
        {"black and dark grey alike", box({{0x000000, 40, smoothed}, {0x404040, 40, smoothed}}), ink::other},
        {"green, none of the four", box({{0x00A000, 60, smoothed}}), ink::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_ink(c.pixels), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillon::testing
