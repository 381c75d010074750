#pragma once

#include <cstdint>

namespace quillon {

// A colour as Windows lays it out: 0x00BBGGRR.
using colour = std::uint32_t;

inline constexpr colour red = 0x000000FF;
inline constexpr colour blue = 0x00FF0000;
inline constexpr colour black = 0x00000000;

}  // namespace quillon
