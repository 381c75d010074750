#include "removal/kill_process.h"

#include <algorithm>

namespace quillon {
namespace {

// Names come from the ANSI code page, and of its characters only the ASCII
// letters lower-case onto ASCII letters; so against a target spelt in ASCII,
// folding ASCII alone gives the same answer as lower-casing everything.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

bool killprocess(platform::machine& machine, const std::u16string& target) {
    const auto snapshot = machine.snapshot_processes();
    if (!snapshot) return true;
    bool every_match_ended = true;
    while (const auto process = snapshot->next()) {
        if (same_name(process->image_name, target) && !machine.end_process(process->id)) {
            every_match_ended = false;
        }
    }
    return every_match_ended;
}

}  // namespace quillon
