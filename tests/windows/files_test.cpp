// Files and the environment, against the real file system of the test prefix.
#include "platform/machine_win32.h"
#include "tests/support/machine_fixture.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Copies unit by unit without loss, since wchar_t on Windows is a 16-bit UTF-16 unit just as
// char16_t is.
std::u16string text(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    return std::u16string(wide.begin(), wide.end());
}

TEST(Files, ExistsForFilesAndDirectoriesOnly) {
    platform::win32_machine machine;
    const auto base = testing::temporary_directory();
    const testing::scoped_file file(base / L"SysInfo.wmp");
    const testing::scoped_directory directory(base / L"folder.wmp");
    // A name outside ASCII, to show that such characters reach the file system intact.
    const testing::scoped_file chinese(base / L"木马.exe");

    EXPECT_TRUE(machine.path_exists(text(file.path())));
    EXPECT_TRUE(machine.path_exists(text(directory.path())));
    EXPECT_TRUE(machine.path_exists(text(chinese.path())));
    EXPECT_FALSE(machine.path_exists(text(base / L"missing.wmp")));
    EXPECT_FALSE(machine.path_exists(u""));
}

TEST(Files, ANameTheAnsiCodePageCannotSpellIsNeverTakenForAnother) {
    // "ï" has no exact form in code page 936; a best-fit "i" or "?" would
    // test or delete a different file.
    platform::win32_machine machine;
    const auto base = testing::temporary_directory();
    // The file that a best-fit "i" would reach. It must survive the delete below, and its presence
    // must not make the other name seem to exist.
    const testing::scoped_file plain(base / L"naive.exe");
    EXPECT_FALSE(machine.path_exists(text(base / L"naïve.exe")));
    EXPECT_FALSE(machine.delete_file(text(base / L"naïve.exe")));
    EXPECT_TRUE(std::filesystem::exists(plain.path()));
}

TEST(Files, DeleteRemovesFilesOnly) {
    platform::win32_machine machine;
    const auto base = testing::temporary_directory();
    const testing::scoped_file file(base / L"KartSvr.exe");
    // A directory with the same name as the file, kept under "dir" because the base folder already
    // holds a KartSvr.exe.
    const testing::scoped_directory directory(base / L"dir" / L"KartSvr.exe");

    EXPECT_TRUE(machine.delete_file(text(file.path())));
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    // The file is gone by now, so a second delete must report false: true means that this very
    // call removed something.
    EXPECT_FALSE(machine.delete_file(text(file.path())));
    EXPECT_FALSE(machine.delete_file(text(directory.path())));
    EXPECT_TRUE(std::filesystem::exists(directory.path()));
}

TEST(Environment, GivesTheValueOrTheEmptyText) {
    platform::win32_machine machine;
    // Far longer than MAX_PATH (260), so reading it through a fixed buffer of that size would fail
    // or cut it short. The size check below expects all 5000 characters back.
    const std::wstring long_value(5000, L'w');
    const testing::scoped_environment_variable defined(L"QUILLON_DEFINED", L"C:\\windows");
    const testing::scoped_environment_variable chinese(L"QUILLON_CHINESE", L"C:\\视窗");
    const testing::scoped_environment_variable longer(L"QUILLON_LONG", long_value.c_str());
    const testing::scoped_environment_variable undefined(L"QUILLON_UNDEFINED", nullptr);

    EXPECT_EQ(machine.environment_variable(u"QUILLON_DEFINED"), u"C:\\windows");
    // Windows ignores letter case in variable names, so the lower-case spelling must give the same
    // value.
    EXPECT_EQ(machine.environment_variable(u"quillon_defined"), u"C:\\windows");
    EXPECT_EQ(machine.environment_variable(u"QUILLON_CHINESE"), u"C:\\视窗");
    EXPECT_EQ(machine.environment_variable(u"QUILLON_LONG").size(), 5000u);
    // An undefined variable has to come back as empty text, not as an error, so a caller cannot
    // tell it from one that is defined but empty.
    EXPECT_EQ(machine.environment_variable(u"QUILLON_UNDEFINED"), u"");
}

}  // namespace
}  // namespace quillon
