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

pe_summary release_image() {
    std::ifstream file(QUILLON_RELEASE_EXE, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto summary = read_pe(bytes);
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

}  // namespace
}  // namespace quillon::testing
