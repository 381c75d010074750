#include "check/known_paths.h"
#include "check/registry_probes.h"
#include "tests/support/fake_machine.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

enum class registry_state { text, absent, no_text_form, shell_missing };

struct probe_case {
    const char* name;
    registry_state state;
    std::u16string_view stored;
    std::u16string_view expected;
};

TEST(RegistryProbes, EachProbeLeavesTheValueOrTheEmptyText) {
    const probe_case cases[] = {
        {"path", registry_state::text, golden_fox_library, golden_fox_library},
        {"number's decimal text", registry_state::text, u"4096", u"4096"},
        {"empty value", registry_state::text, u"", u""},
        {"absent", registry_state::absent, u"", u""},
        {"not convertible", registry_state::no_text_form, u"", u""},
        {"shell object missing", registry_state::shell_missing, u"x", u""},
    };
    using probe_fn = void (*)(platform::machine&, std::u16string&);
    const std::pair<std::u16string_view, probe_fn> probes[] = {
        {golden_fox_server_key, &jinhua}, {car_thief_run_value, &touchezeia}};

    for (const auto& [path, probe] : probes) {
        for (const probe_case& c : cases) {
            SCOPED_TRACE(c.name);
            testing::fake_machine machine;
            const std::u16string key(path);
            if (c.state == registry_state::text || c.state == registry_state::shell_missing) {
                machine.registry[key] = std::u16string(c.stored);
            } else if (c.state == registry_state::no_text_form) {
                machine.registry[key] = std::nullopt;
            }
            machine.shell_available = c.state != registry_state::shell_missing;

            std::u16string member = u"left over from an earlier call";
            probe(machine, member);
            EXPECT_EQ(member, c.expected);
            ASSERT_EQ(machine.calls.size(), 1u);
            EXPECT_EQ(machine.calls[0].argument, key);
        }
    }
}

TEST(RegistryProbes, PathsNameTheServerKeyAndTheRunValue) {
    // The server path ends in a backslash, so the key's default value is read;
    // the run entry is a value, so it has none.
    EXPECT_EQ(golden_fox_server_key.back(), u'\\');
    EXPECT_EQ(car_thief_run_value,
              u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\KartSvr");
}

}  // namespace
}  // namespace quillon
