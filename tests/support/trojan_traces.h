// The marks the five trojans leave on a machine, planted on the real one for
// a test case and taken away with its setup. Each path, registry location
// and class identifier of the tests is written here once.
#pragma once

#include "tests/support/machine_fixture.h"

#include <string_view>

namespace quillon::testing {

// Under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t golden_fox_class_key[] =
    L"SOFTWARE\\Classes\\CLSID\\{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}";
inline constexpr wchar_t golden_fox_server_key[] =
    L"SOFTWARE\\Classes\\CLSID\\{DC5DE819-5430-4E1A-85AB-3A797BA3BBBC}\\InProcServer32";
inline constexpr wchar_t run_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t car_thief_value_name[] = L"KartSvr";

inline constexpr wchar_t kart_thief_365_path[] =
    L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp";
inline constexpr wchar_t golden_fox_library_path[] =
    L"C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\atmPP2.dll";
inline constexpr wchar_t pirate_image_path[] = L"C:\\WINDOWS\\system32\\KartSvr.exe";

// Rule 1: the 365 kart thief's file, or a directory of its name.
void plant_kart_thief_365_file(machine_setup& setup);
void plant_kart_thief_365_directory(machine_setup& setup);

// Rule 2: the Golden Fox class's in-process server, the trojan's library by
// default; the key is returned for values of other types.
scoped_registry_key& plant_golden_fox_server(machine_setup& setup,
                                             std::wstring_view library = golden_fox_library_path);

// Rule 3: the car thief's autostart entry, Pirate 2.0's image by default.
void plant_car_thief_run_entry(machine_setup& setup, std::wstring_view command = pirate_image_path);
// The same entry as a value of another type.
void plant_car_thief_run_value(machine_setup& setup, DWORD type, const void* data, DWORD size);

// Rule 4: GenProtect.exe in a Windows directory of the test's own, which
// "windir" names for this process and the programs it starts.
void plant_genprotect(machine_setup& setup);

// Rule 5 and the removal: Pirate 2.0's image, a copy of the stand-in
// program so that it can also run.
const scoped_file& plant_pirate_image(machine_setup& setup);

// A running KartSvr.exe (in the letter case given) started from a copy of
// the stand-in in a folder of its own, ready when this returns true.
scoped_process& start_kart_svr(machine_setup& setup, std::wstring_view folder,
                               std::wstring_view image_name = L"KartSvr.exe");
// A running KartSvr.exe that denies everyone the right to end it, as a
// trojan guarding itself does (only the setup's own handle can end it).
scoped_process& start_guarded_kart_svr(machine_setup& setup, std::wstring_view folder);

// The stand-in program beside the running test.
std::filesystem::path stand_in_program();

}  // namespace quillon::testing
