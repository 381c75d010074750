#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::platform {

// Reads the registry the way a script does: creates the script host's
// "WScript.Shell" object, calls its RegRead late-bound by name and turns the
// result into text as a script would. Empty on any failure. The calling
// thread must be in a COM apartment.
std::optional<std::u16string> read_registry_through_shell(std::u16string_view path);

}  // namespace quillon::platform
