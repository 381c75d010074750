// The two registry reads of the check, made through the script host's shell
// object. A probe never fails: whatever goes wrong leaves the empty text.
#pragma once

#include "platform/machine.h"

#include <string>
#include <string_view>

namespace quillon {

// Default value of the Golden Fox class's in-process server key (the
// trailing backslash names the key, not a value).
inline constexpr std::u16string_view golden_fox_server_key =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\"
    u"{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}\\InProcServer32\\";

// The car thief's entry in the local machine's autostart list (a value).
inline constexpr std::u16string_view car_thief_run_value =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\KartSvr";

// Sets inprocserver to the in-process server of the Golden Fox class.
void jinhua(platform::machine& machine, std::u16string& inprocserver);

// Sets runentry to the car thief's autostart command line.
void touchezeia(platform::machine& machine, std::u16string& runentry);

}  // namespace quillon
