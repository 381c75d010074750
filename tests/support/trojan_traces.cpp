#include "tests/support/trojan_traces.h"

namespace quillon::testing {

void plant_kart_thief_365_file(machine_setup& setup) {
    setup.add<scoped_file>(kart_thief_365_path);
}

void plant_kart_thief_365_directory(machine_setup& setup) {
    setup.add<scoped_directory>(kart_thief_365_path);
}

scoped_registry_key& plant_golden_fox_server(machine_setup& setup, std::wstring_view library) {
    auto& key = setup.add<scoped_registry_key>(golden_fox_server_key);
    key.set_text(L"", library);
    return key;
}

void plant_car_thief_run_entry(machine_setup& setup, std::wstring_view command) {
    setup.add<scoped_registry_value>(run_key, car_thief_value_name, command);
}

void plant_car_thief_run_value(machine_setup& setup, DWORD type, const void* data, DWORD size) {
    setup.add<scoped_registry_value>(run_key, car_thief_value_name, type, data, size);
}

void plant_genprotect(machine_setup& setup) {
    // The variable is pointed at a folder under the temporary directory, so code that reads windir
    // looks for GenProtect.exe there and the real Windows directory stays untouched.
    const auto windows = temporary_directory() / L"windows";
    setup.add<scoped_file>(windows / L"GenProtect.exe");
    setup.add<scoped_environment_variable>(L"windir", windows.c_str());
}

const scoped_file& plant_pirate_image(machine_setup& setup) {
    return setup.add<scoped_file>(pirate_image_path, stand_in_program());
}

scoped_process& start_kart_svr(machine_setup& setup, std::wstring_view folder,
                               std::wstring_view image_name) {
    // Windows refuses to delete the image of a running process, so the process started below has
    // to be gone before this copy can be removed.
    const auto& copy = setup.add<scoped_file>(temporary_directory() / folder / image_name,
                                              stand_in_program());
    return setup.add<scoped_process>(copy.path());
}

scoped_process& start_guarded_kart_svr(machine_setup& setup, std::wstring_view folder) {
    const auto& copy = setup.add<scoped_file>(temporary_directory() / folder / L"KartSvr.exe",
                                              stand_in_program());
    return setup.add<scoped_process>(copy.path(), std::nullopt, L"guarded");
}

std::filesystem::path stand_in_program() { return program_directory() / L"quillon_stand_in.exe"; }

}  // namespace quillon::testing
