// The program's version record, read back the way Explorer does, and the
// manifest Windows reads before it starts the program.
#include "tests/support/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::testing {
namespace {

// Reads the built exe's resources and compares them with the exact values expected. SetUp loads
// the whole version record into one buffer for each test, and the queries return pointers into
// that buffer, so it must not be resized while they are in use. The manifest is a separate
// resource, which its own function copies out as text.
class VersionRecord : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring exe = from_host(QUILLON_PROGRAM_EXE).wstring();
        DWORD ignored = 0;
        // A size of 0 means failure and leaves the buffer empty; the assertion below then stops
        // SetUp, and the test body does not run.
        record.resize(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
        ASSERT_FALSE(record.empty()) << "no version record in " << QUILLON_PROGRAM_EXE;
        ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(record.size()), record.data()));
    }

    std::wstring string_value(const wchar_t* name) {
        // The block's name joins language 0804 and code page 04b0, which is 1200 in decimal: the
        // pair IsChineseInUnicode expects.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
            return L"<missing>";
        }
        // The length may count the terminator, which is dropped: "Mirolet" reported as 8 gives 7
        // characters. The check for 0 comes first so that value[-1] is not read.
        return std::wstring(value, length > 0 && value[length - 1] == L'\0' ? length - 1 : length);
    }

    std::vector<unsigned char> record;
};

TEST_F(VersionRecord, HasTheNumbersOfVersion1002) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two parts, high word first: 0x00010000 is 1.0 and 0x00000002 is 0.2,
    // together 1.0.0.2.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000002u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000002u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionRecord, IsChineseInUnicode) {
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of WORDs, so this also rules out a second translation.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionRecord, HasItsTextsExactly) {
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"FileVersion", L"1.00.0002"},
        {L"ProductVersion", L"1.00.0002"},
        {L"ProductName", L"Mirolet"},
        {L"FileDescription", L"Mirolet"},
        {L"InternalName", L"Quillon"},
        {L"OriginalFilename", L"Quillon.exe"},
        {L"Comments", L"从此版本开始提供木马清楚选项"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(string_value(name), value) << std::filesystem::path(name).string();
    }
}

// The manifest as the loader reads it from the exe's resources.
std::string manifest() {
    const std::wstring exe = from_host(QUILLON_PROGRAM_EXE).wstring();
    // Mapped as data only: none of the program's code runs.
    const HMODULE image = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) return {};
    std::string text;
    if (const HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(image, found);
        const char* bytes = static_cast<const char*>(::LockResource(loaded));
        // Resource bytes carry no terminator, so the size comes from the resource; the copy must
        // precede FreeLibrary, which ends the mapping.
        if (bytes) text.assign(bytes, ::SizeofResource(image, found));
    }
    ::FreeLibrary(image);
    return text;
}

TEST(Manifest, AsksForTheHighestRightsTheUserHasAndTheCommonControls6) {
    const std::string text = manifest();
    ASSERT_FALSE(text.empty()) << "no manifest in " << QUILLON_PROGRAM_EXE;
    // An administrator runs elevated; a standard user runs as is.
    EXPECT_NE(text.find(R"(<requestedExecutionLevel level="highestAvailable" uiAccess="false"/>)"),
              std::string::npos);
    // Searches the whole text, so even a mention in an XML comment would fail.
    EXPECT_EQ(text.find("requireAdministrator"), std::string::npos);
    EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos);
    EXPECT_NE(text.find(R"(version="1.0.0.2")"), std::string::npos);
}

}  // namespace
}  // namespace quillon::testing
