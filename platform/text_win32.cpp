#include "platform/text_win32.h"

namespace quillon::platform {
namespace {

// Declared for Vista and later only; the program targets XP, which never has
// UTF-8 as its ANSI code page and so never reaches the call that uses it.
constexpr DWORD error_on_invalid_characters = 0x00000080;  // WC_ERR_INVALID_CHARS

}  // namespace

std::optional<std::string> to_code_page(std::u16string_view text, UINT code_page) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // UTF-8 (Windows 10's "Beta: Use Unicode UTF-8" option) spells every valid
    // UTF-16 text and refuses both the best-fit flag and the "used default"
    // pointer; there only a lone surrogate has no exact form, and this flag
    // makes the call fail on one. Every other code page is asked not to
    // substitute a look-alike and to tell when it had to substitute at all.
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? error_on_invalid_characters : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* const lossy_out = utf8 ? nullptr : &lossy;
    const int size = ::WideCharToMultiByte(code_page, flags, wide(text), length, nullptr, 0,
                                           nullptr, lossy_out);
    if (size <= 0 || lossy) return std::nullopt;
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(code_page, flags, wide(text), length, converted.data(), size,
                              nullptr, nullptr) != size) {
        return std::nullopt;
    }
    return converted;
}

std::optional<std::string> to_ansi(std::u16string_view text) {
    return to_code_page(text, ::GetACP());
}

std::u16string from_ansi(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::u16string utf16(static_cast<std::size_t>(size), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length,
                          reinterpret_cast<wchar_t*>(utf16.data()), size);
    return utf16;
}

}  // namespace quillon::platform
