// Paths handed to the ANSI calls, in the code pages users have: 936, 1252
// and UTF-8 (Windows 10's worldwide-language option), which refuses the
// flags that the others need. Wine takes its code page from the locale
// only, so the others are given their code page explicitly.
#include "platform/text_win32.h"

#include <gtest/gtest.h>

#include <span>

namespace quillon {
namespace {

using platform::to_code_page;

struct conversion_case {
    const char* name;
    std::u16string_view text;
    std::optional<std::string> expected;
};

void expect_conversions(std::span<const conversion_case> cases, UINT code_page) {
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_code_page(c.text, code_page), c.expected);
    }
}

TEST(TextConversion, Utf8SpellsEveryValidTextAndRefusesALoneSurrogate) {
    const conversion_case cases[] = {
        {"ASCII", u"C:\\WINDOWS\\system32\\KartSvr.exe", "C:\\WINDOWS\\system32\\KartSvr.exe"},
        {"Chinese", u"C:\\跑跑\\木马.exe", "C:\\\xE8\xB7\x91\xE8\xB7\x91\\\xE6\x9C\xA8\xE9\xA9\xAC.exe"},
        {"accented", u"C:\\naïve\\é.exe", "C:\\na\xC3\xAFve\\\xC3\xA9.exe"},
        {"outside the BMP", u"C:\\\U0001F600.exe", "C:\\\xF0\x9F\x98\x80.exe"},
        {"lone high surrogate", u"C:\\\xD83D.exe", std::nullopt},
        {"lone low surrogate", u"C:\\\xDE00", std::nullopt},
        {"empty", u"", ""},
    };
    expect_conversions(cases, CP_UTF8);
}

TEST(TextConversion, CodePage936SpellsChineseAndRefusesLookAlikes) {
    const conversion_case cases[] = {
        {"ASCII", u"C:\\WINDOWS\\system32\\KartSvr.exe", "C:\\WINDOWS\\system32\\KartSvr.exe"},
        {"Chinese", u"C:\\跑跑\\木马.exe", "C:\\\xC5\xDC\xC5\xDC\\\xC4\xBE\xC2\xED.exe"},
        {"no exact form: best fit would give i", u"C:\\naïve.exe", std::nullopt},
        {"no form at all: default would give ?", u"C:\\\U0001F600.exe", std::nullopt},
    };
    expect_conversions(cases, 936);
}

// Wine has no best fit in 936 for the look-alikes tried above, but it has in
// 1252, as Windows has: without WC_NO_BEST_FIT_CHARS "ā" would be spelled
// "a" and a full-width "Ａ" an "A", and name another file.
TEST(TextConversion, CodePage1252RefusesBestFit) {
    const conversion_case cases[] = {
        {"ASCII", u"C:\\WINDOWS\\system32\\KartSvr.exe", "C:\\WINDOWS\\system32\\KartSvr.exe"},
        {"Latin-1", u"C:\\café\\é.exe", "C:\\caf\xE9\\\xE9.exe"},
        {"a with macron: best fit would give a", u"C:\\ā.exe", std::nullopt},
        {"full-width A: best fit would give A", u"C:\\Ａ.exe", std::nullopt},
    };
    expect_conversions(cases, 1252);
}

TEST(TextConversion, TheAnsiCodePageHereIs936) {
    // The suites run with the users' code page; everything above assumes it.
    EXPECT_EQ(::GetACP(), 936u);
    EXPECT_EQ(platform::to_ansi(u"木马"), to_code_page(u"木马", 936));
}

}  // namespace
}  // namespace quillon
