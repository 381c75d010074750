// The registry read through the script host's shell object, against the
// real registry of the test prefix.
#include "check/known_paths.h"
#include "check/registry_probes.h"
#include "platform/com_win32.h"
#include "platform/machine_win32.h"
#include "tests/support/trojan_traces.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

// Checks what the Win32 layer hands back for registry paths, first value type by value type under
// a scratch key, then through jinhua and touchezeia, which fill a caller's string from planted
// entries. The tests write through the support helpers and read through the fixture's machine, so
// the two sides meet only in the registry. Both rules also run with their entry gone, to show that
// an old result does not survive.
constexpr wchar_t test_key[] = L"SOFTWARE\\QuillonTest";
// The same key as test_key. A path ending in the backslash asks for the key's default value; a
// name appended after it asks for that value.
constexpr std::u16string_view test_key_path = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\QuillonTest\\";

class ShellRegistry : public ::testing::Test {
protected:
    // Declared before machine, so it is built first and destroyed last: the apartment outlasts the
    // machine.
    platform::com_apartment apartment;
    platform::win32_machine machine;
};

struct value_case {
    const char* name;
    std::function<void(testing::scoped_registry_key&)> write;
    std::u16string_view read_path;  // after the test key's path
    // nullopt means nothing was read; an empty REG_SZ must give an engaged empty string instead.
    std::optional<std::u16string> expected;
};

TEST_F(ShellRegistry, ReadsTextAndNumbersAndNothingElse) {
    const unsigned char bytes[] = {1, 2, 3};
    // The literal's own terminator follows the written one, so sizeof takes in the double null
    // that ends a REG_MULTI_SZ.
    const wchar_t multi[] = L"one\0two\0";
    const value_case cases[] = {
        {"REG_SZ path", [](auto& k) { k.set_text(L"path", L"C:\\Program Files\\x.dll"); },
         u"path", u"C:\\Program Files\\x.dll"},
        {"REG_SZ Chinese", [](auto& k) { k.set_text(L"chinese", L"跑跑卡丁车"); },
         u"chinese", u"跑跑卡丁车"},
        {"REG_SZ empty", [](auto& k) { k.set_text(L"empty", L""); }, u"empty", u""},
        {"REG_DWORD", [](auto& k) { k.set_dword(L"number", 4096); }, u"number", u"4096"},
        {"REG_BINARY", [&](auto& k) { k.set(L"binary", REG_BINARY, bytes, sizeof(bytes)); },
         u"binary", std::nullopt},
        {"REG_MULTI_SZ", [&](auto& k) { k.set(L"multi", REG_MULTI_SZ, multi, sizeof(multi)); },
         u"multi", std::nullopt},
        {"default value", [](auto& k) { k.set_text(L"", L"default text"); }, u"", u"default text"},
        {"missing value", [](auto&) {}, u"missing", std::nullopt},
        {"missing key", [](auto&) {}, u"NoSuchKey\\", std::nullopt},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::scoped_registry_key key(test_key);
        c.write(key);
        std::u16string path(test_key_path);
        path.append(c.read_path);
        EXPECT_EQ(machine.read_registry(path), c.expected);
    }
}

TEST_F(ShellRegistry, JinhuaReadsTheGoldenFoxServerAndForgetsItWhenGone) {
    std::u16string inprocserver;
    {
        testing::machine_setup setup;
        testing::plant_golden_fox_server(setup);
        jinhua(machine, inprocserver);
        EXPECT_EQ(inprocserver, golden_fox_library);
    }
    const testing::scoped_registry_key cleanup(testing::golden_fox_class_key);
    // The string still holds the library's path here, so the call must overwrite it.
    jinhua(machine, inprocserver);
    EXPECT_EQ(inprocserver, u"");
}

TEST_F(ShellRegistry, TouchezeiaReadsTheRunValueNotAKey) {
    std::u16string runentry = u"stale";
    touchezeia(machine, runentry);
    EXPECT_EQ(runentry, u"");
    {
        testing::machine_setup setup;
        testing::plant_car_thief_run_entry(setup);
        touchezeia(machine, runentry);
        EXPECT_EQ(runentry, pirate_image_file);
    }
    touchezeia(machine, runentry);
    EXPECT_EQ(runentry, u"");
}

}  // namespace
}  // namespace quillon
