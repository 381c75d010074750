// The robustness suite's rule for a leak, on made-up figures: after 100,
// 550 and 1,000 rounds.
#include "tests/support/memory_growth.h"

#include <gtest/gtest.h>

namespace {

using quillon::testing::memory_leak_seen;

struct growth_case {
    const char* what;
    long first_kb;
    long halfway_kb;
    long last_kb;
    bool leak;
};

TEST(MemoryGrowth, IsALeakExactlyWhereALeakWouldGrowIt) {
    const growth_case cases[] = {
        {"no growth", 20000, 20000, 20000, false},
        {"a few pages in each half", 20000, 20300, 20600, false},
        {"one huge page in the first half", 20000, 22100, 22200, false},
        {"one huge page in the second half", 20000, 20100, 22200, false},
        {"1.2 kB a round, both halves", 20000, 20540, 21080, true},
        {"a leak in the first half only", 20000, 26000, 26000, true},
        {"a leak in the second half only", 20000, 20000, 26000, true},
        {"a first half that shrinks, then a leak", 26000, 20000, 26000, true},
        {"a huge page and 600 kB in the other half", 20000, 22048, 22648, true},
        // The most both halves allow: 3,072 kB in all is still no leak's.
        {"a huge page and 512 kB, and 512 kB", 20000, 22560, 23072, false},
        {"a kB past that in the larger half", 20000, 22561, 23073, true},
    };
    for (const growth_case& c : cases) {
        const std::string seen = memory_leak_seen(c.first_kb, c.halfway_kb, c.last_kb);
        EXPECT_EQ(!seen.empty(), c.leak) << c.what << ": " << seen;
    }
}

}  // namespace
