// Whether a program's resident memory, taken after a warm-up, halfway
// through a long use and at its end, grew as a leak grows it. Plain numbers
// only, so that the rule is tested on its own with made-up figures.
#pragma once

#include <algorithm>
#include <string>

namespace quillon::testing {

// 512 kB in one half of 450 rounds: about 1 kB a round, which a steady leak
// of the smallest object the program allocates per round exceeds.
inline constexpr long memory_per_half_kb = 512;
// QEMU's i386 emulator asks the kernel for transparent huge pages: one
// arriving grows the process by 2 MB at once, whatever the program does.
inline constexpr long huge_page_kb = 2048;

// Empty where the growth is no leak's; else what grew, and by how much. A
// leak grows the memory in both halves; a single huge page may come in one
// half only. The larger half is bounded too, so that a leak in one half, or
// after a first half that shrinks, shows. No bound on the whole is needed:
// with both halves within theirs, the whole is at most their sum.
inline std::string memory_leak_seen(long first_kb, long halfway_kb, long last_kb) {
    const long first_half = halfway_kb - first_kb;
    const long second_half = last_kb - halfway_kb;
    const auto halves = " (" + std::to_string(first_half) + " and " + std::to_string(second_half) + " kB)";
    if (std::min(first_half, second_half) > memory_per_half_kb) {
        return "the memory grew in both halves" + halves;
    }
    if (std::max(first_half, second_half) > memory_per_half_kb + huge_page_kb) {
        return "one half grew by more than a huge page" + halves;
    }
    return {};
}

}  // namespace quillon::testing
