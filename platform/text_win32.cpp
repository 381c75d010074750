#include "platform/text_win32.h"

namespace quillon::platform {

std::optional<std::string> to_ansi(std::u16string_view text) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    BOOL lossy = FALSE;
    const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide(text), length,
                                           nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) return std::nullopt;
    std::string ansi(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide(text), length, ansi.data(), size,
                          nullptr, nullptr);
    return ansi;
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
