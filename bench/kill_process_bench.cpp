// killprocess over in-memory process tables of growing size: the cost per
// process should stay flat. Prints "name value" lines.
#include "tests/support/fake_machine.h"
#include "removal/kill_process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>

// The optional argument is how many process entries each size walks in all.
int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 2'000'000;
    using clock = std::chrono::steady_clock;
    const std::u16string target = u"KartSvr.exe";
    for (const int count : {10, 1000, 100000}) {
        quillon::testing::fake_machine machine;
        for (int i = 0; i < count; ++i) {
            std::u16string name = u"process";
            for (const char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
            name.append(u".exe");
            machine.processes.push_back({static_cast<quillon::platform::process_id>(i + 1), name});
        }
        const long repetitions = std::max(1L, total / count);
        const auto start = clock::now();
        for (long r = 0; r < repetitions; ++r) quillon::killprocess(machine, target);
        const std::chrono::duration<double, std::nano> spent = clock::now() - start;
        std::printf("killprocess_fake_%d_ns_per_process %.1f\n", count,
                    spent.count() / (static_cast<double>(repetitions) * count));
    }
}
