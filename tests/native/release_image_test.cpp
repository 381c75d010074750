// The 32-bit release exe as Windows XP's loader sees it.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

namespace quillon::testing {
namespace {

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<unsigned char> release_bytes() {
    std::ifstream file(QUILLON_RELEASE_EXE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

pe_summary release_image() {
    const auto summary = read_pe(release_bytes());
    if (!summary) ADD_FAILURE() << "not a PE image: " << QUILLON_RELEASE_EXE;
    return summary.value_or(pe_summary{});
}

TEST(ReleaseImage, IsA32BitGuiProgramForWindowsXp) {
    const pe_summary image = release_image();
    EXPECT_EQ(image.machine, 0x14C);  // i386
    EXPECT_FALSE(image.pe32_plus);
    EXPECT_EQ(image.subsystem, 2);    // Windows GUI
    EXPECT_EQ(image.subsystem_major, 5);
    EXPECT_EQ(image.subsystem_minor, 1);
    EXPECT_LE(image.os_major * 100 + image.os_minor, 501);
}

TEST(ReleaseImage, ImportsOnlyWindowsSystemDlls) {
    const std::set<std::string> system_dlls = {
        "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll",
        "ole32.dll", "oleaut32.dll", "comctl32.dll", "msvcrt.dll"};
    const pe_summary image = release_image();
    EXPECT_FALSE(image.imported_dlls.empty());
    for (const std::string& dll : image.imported_dlls) {
        EXPECT_TRUE(system_dlls.contains(lower(dll))) << dll;
    }
}

TEST(ReleaseImage, ImportsNothingWindowsXpLacks) {
    // Functions newer than XP that toolchain runtimes are known to reach for.
    const std::set<std::string> newer_than_xp = {
        "GetTickCount64", "InitializeConditionVariable", "WakeConditionVariable",
        "WakeAllConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
        "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
        "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
        "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete", "FlsAlloc",
        "FlsFree", "FlsGetValue", "FlsSetValue", "InitializeCriticalSectionEx",
        "CreateEventExW", "CreateMutexExW", "CreateSemaphoreExW", "GetFileInformationByHandleEx",
        "SetFileInformationByHandle", "GetFinalPathNameByHandleW", "CreateSymbolicLinkW",
        "CompareStringEx", "LCMapStringEx", "GetLocaleInfoEx", "GetUserDefaultLocaleName",
        "GetSystemTimePreciseAsFileTime", "GetCurrentProcessorNumber",
        "QueryFullProcessImageNameW", "RegDeleteTreeW", "RegGetValueW", "RegSetKeyValueW",
        "SetThreadDescription", "SetProcessDPIAware", "SetProcessDpiAwareness",
        "SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
        "SystemParametersInfoForDpi", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
        "TaskDialog", "TaskDialogIndirect", "SHGetKnownFolderPath", "K32EnumProcesses"};
    for (const auto& [dll, function] : release_image().imports) {
        EXPECT_FALSE(newer_than_xp.contains(function)) << dll << "!" << function;
    }
}

bool contains(const std::vector<unsigned char>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(ReleaseImage, CarriesNoCppExceptionRuntime) {
    // The program is built without exceptions and without unwind tables. The
    // runtime, once linked, brings the type names of its exception classes
    // and the frame tables of everything compiled with unwind tables; only
    // the C runtime's start-up code keeps a few frames (about 2 KB).
    const std::vector<unsigned char> bytes = release_bytes();
    for (const std::string_view type_name : {"St9exception", "St9bad_alloc", "St12length_error",
                                             "St11logic_error", "__gxx_personality"}) {
        EXPECT_FALSE(contains(bytes, type_name)) << type_name;
    }
    std::uint32_t frame_tables = 0;
    for (const pe_section& section : release_image().sections) {
        if (section.name.starts_with(".eh_fram")) frame_tables += section.raw_size;
    }
    EXPECT_LE(frame_tables, 4096u);
}

TEST(ReleaseImage, IsSmall) {
    EXPECT_LE(release_bytes().size(), 40960u);  // 40 KiB
}

}  // namespace
}  // namespace quillon::testing
