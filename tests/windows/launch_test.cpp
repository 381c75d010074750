// Whatever state the launcher asks for (a shortcut's "Run: Minimized" or
// "Maximized"), the window opens normal, at its place, at its size.
#include "tests/support/form_driver.h"
#include "tests/support/screen.h"

#include <gtest/gtest.h>

namespace quillon::testing {
namespace {

TEST(Launch, TheWindowOpensNormalWhateverTheLauncherAsks) {
    const std::pair<const char*, WORD> states[] = {
        {"SW_SHOWMINIMIZED", SW_SHOWMINIMIZED},
        {"SW_SHOWMAXIMIZED", SW_SHOWMAXIMIZED},
        {"SW_SHOWMINNOACTIVE", SW_SHOWMINNOACTIVE},
        {"SW_SHOWNORMAL", SW_SHOWNORMAL},
    };
    for (const auto& [name, state] : states) {
        SCOPED_TRACE(name);
        const form_driver driver(from_host(QUILLON_PROGRAM_EXE), state);
        ASSERT_TRUE(driver.form());
        EXPECT_TRUE(::IsWindowVisible(driver.form()));
        EXPECT_FALSE(::IsIconic(driver.form()));
        EXPECT_FALSE(::IsZoomed(driver.form()));
        EXPECT_EQ(client_area_of(driver.form()), designed_client_area());
        EXPECT_EQ(driver.focus(), driver.check_button());
    }
}

}  // namespace
}  // namespace quillon::testing
