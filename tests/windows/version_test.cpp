// The version record of the release exe, read back the way Explorer does.
#include "machine_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon::testing {
namespace {

class VersionRecord : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring exe = from_host(QUILLON_WIN32_EXE).wstring();
        DWORD ignored = 0;
        record.resize(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
        ASSERT_FALSE(record.empty()) << "no version record in " << QUILLON_WIN32_EXE;
        ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(record.size()), record.data()));
    }

    std::wstring string_value(const wchar_t* name) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
            return L"<missing>";
        }
        return std::wstring(value, length > 0 && value[length - 1] == L'\0' ? length - 1 : length);
    }

    std::vector<unsigned char> record;
};

TEST_F(VersionRecord, HasTheNumbersOfVersion1002) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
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

}  // namespace
}  // namespace quillon::testing
