// Which colour a text box's text is painted in, from the box's pixels: the
// tests' way of seeing the log's colour as the user does.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace quillon::testing {

enum class ink { none, red, blue, black, dark_grey, other };

// The boxes' background, pale yellow (0x00RRGGBB).
inline constexpr std::uint32_t text_box_background = 0xFFFFC0;

// The ink of the text among the pixels (0x00RRGGBB) of a box painted on the
// boxes' background: none when there is too little text to tell, other
// when no one ink clearly dominates or it is none of the four.
ink classify_ink(std::span<const std::uint32_t> pixels);

// Its name, for test messages.
std::ostream& operator<<(std::ostream& out, ink shown);

}  // namespace quillon::testing
