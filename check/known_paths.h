// Where the five trojans leave their marks. Letter case matters for the two
// registry comparisons, so these stay exactly as the trojans write them.
#pragma once

#include <string_view>

namespace quillon {

// The 365 kart thief's file ("MSInfo", as that trojan names the folder).
inline constexpr std::u16string_view kart_thief_365_file =
    u"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp";

// The library the Golden Fox registers as its in-process server ("MSINFO").
inline constexpr std::u16string_view golden_fox_library =
    u"C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\atmPP2.dll";

// Pirate 2.0's image, which the car thief variant also starts at logon.
inline constexpr std::u16string_view pirate_image_file = u"C:\\WINDOWS\\system32\\KartSvr.exe";
inline constexpr std::u16string_view pirate_image_name = u"KartSvr.exe";

// The 魔域 variant's file, in the Windows directory.
inline constexpr std::u16string_view genprotect_file_name = u"\\GenProtect.exe";

}  // namespace quillon
