// The driver's own bound: a program under test that hangs makes the test
// fail, never wait for ever.
#include "tests/support/form_driver.h"
#include "tests/support/trojan_traces.h"

#include <gtest/gtest.h>

namespace quillon::testing {
namespace {

TEST(Driver, GivesUpOnAProgramThatHangs) {
    const scoped_process hung(stand_in_program(), std::nullopt, L"hang");
    HWND window = nullptr;
    const deadline limit(form_driver::patience_ms);
    ASSERT_TRUE(wait_until(limit, [&] { return (window = hung.visible_window()) != nullptr; }));
    // Windows calls a program hung once it has not looked at its messages
    // for five seconds.
    ASSERT_TRUE(wait_until(limit, [&] { return ::IsHungAppWindow(window) != FALSE; }));
    EXPECT_FALSE(form_driver::send(window, WM_GETTEXTLENGTH).has_value());
    EXPECT_EQ(form_driver::text(window), L"");
}

}  // namespace
}  // namespace quillon::testing
