// The program's UTF-16 text at the edges of the Windows API.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillon::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const wchar_t* wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

// The text in the code page; empty when a character has no exact form there,
// since a stand-in character would name another file.
std::optional<std::string> to_code_page(std::u16string_view text, UINT code_page);

// The same in the system's ANSI code page, for the ...A calls.
std::optional<std::string> to_ansi(std::u16string_view text);

// ANSI code page text in UTF-16.
std::u16string from_ansi(std::string_view text);

}  // namespace quillon::platform
