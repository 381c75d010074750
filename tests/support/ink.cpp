/*
 * Names the colour of painted text by letting each pixel vote for at most one of four candidate
 * inks and then judging the counts. The winner needs at least ten votes and at least five times
 * the votes of the others together; too few votes give none, and a mixed result gives other.
 */
#include "tests/support/ink.h"

#include <algorithm>
#include <iterator>

namespace quillon::testing {

// Smoothed text blends its colour into the background, so each pixel is
// matched against the blends of the background with each candidate ink:
// the nearest blend names it, unless it is faint or as near another.
ink classify_ink(std::span<const std::uint32_t> pixels) {
    struct candidate {
        ink name;
        double r, g, b;
        int count;
    };
    candidate candidates[] = {{ink::red, 255, 0, 0, 0},
                              {ink::blue, 0, 0, 255, 0},
                              {ink::black, 0, 0, 0, 0},
                              {ink::dark_grey, 0x40, 0x40, 0x40, 0}};
    const double background[3] = {double((text_box_background >> 16) & 0xFF),
                                  double((text_box_background >> 8) & 0xFF),
                                  double(text_box_background & 0xFF)};
    for (const std::uint32_t pixel : pixels) {
        const double q[3] = {double((pixel >> 16) & 0xFF) - background[0],
                             double((pixel >> 8) & 0xFF) - background[1],
                             double(pixel & 0xFF) - background[2]};
        candidate* best = nullptr;
        double best_residual = 1e9, best_strength = 0, runner_up = 1e9;
        for (candidate& c : candidates) {
            const double d[3] = {c.r - background[0], c.g - background[1], c.b - background[2]};
            // Projects the pixel's offset from the background onto the line towards the ink: 0 is
            // pure background, 1 is full ink. On white, the pixel (255, 128, 128) lies about 0.5
            // along the line to red, with no residual. The background must differ from each
            // candidate, or the divisor is zero.
            const double along = (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) /
                                 (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double strength = std::clamp(along, 0.0, 1.0);
            double residual = 0;
            for (int i = 0; i < 3; ++i) residual += (q[i] - strength * d[i]) * (q[i] - strength * d[i]);
            if (residual < best_residual) {
                // The former best is still the closest rival, so it moves down before it is
                // replaced.
                runner_up = std::min(runner_up, best_residual);
                best_residual = residual;
                best_strength = strength;
                best = &c;
            } else {
                runner_up = std::min(runner_up, residual);
            }
        }
        // A background pixel fits every candidate at strength 0 and is dropped here. Residuals are
        // squared distances, hence 40 times 40.
        const bool faint = best_strength < 0.4 || best_residual > 40.0 * 40.0;
        // Four times the squared distance is twice the distance: with the best at 10, the next
        // must be at least 20 away.
        const bool ambiguous = runner_up < 4 * best_residual;
        if (best && !faint && !ambiguous) ++best->count;
    }
    const auto strongest = std::max_element(std::begin(candidates), std::end(candidates),
                                            [](const candidate& x, const candidate& y) { return x.count < y.count; });
    // Starts at minus the winner's count, so the sum leaves the others: counts of 60, 8, 2 and 0
    // give 10, and 60 passes the limit of 50.
    int rest = -strongest->count;
    for (const candidate& c : candidates) rest += c.count;
    if (strongest->count < 10) return ink::none;
    if (strongest->count < 5 * rest) return ink::other;
    return strongest->name;
}

std::ostream& operator<<(std::ostream& out, ink shown) {
    // Indexed by the enumerator's value, so the order here must follow that of ink.
    constexpr const char* names[] = {"none", "red", "blue", "black", "dark grey", "other"};
    return out << names[static_cast<int>(shown)];
}

}  // namespace quillon::testing
