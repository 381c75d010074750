// The program run from a folder where someone has left DLLs of the names it
// loads after its start (a downloads folder): it must load none of them,
// and still work. Windows prefers a DLL in the exe's own folder to any that
// is not one of its KnownDLLs; Wine is told to do the same for these names
// (it would take its own builtin DLL instead, even from that folder). A
// control proves each run that the plants can load: the same program without
// its start (the restriction), run from the same folder, loads them all.
//
// The one name the control loads from the folder under Wine is uxtheme,
// which the common controls load to draw the buttons. Left out, as even the
// control takes them from System32 only: comctl32 (the manifest's
// side-by-side redirection to version 6 comes first), and propsys and
// windowscodecs (the picture is decoded by COM servers, which load from the
// path they are registered under). Left out, as nothing the program does can
// change them: Wine's own gdi32 and user32 import version.dll, zlib1.dll and
// imm32.dll before any code of the program runs (on Windows those are
// KnownDLLs or their dependencies, taken from System32), and Wine's uxtheme
// delay-loads msimg32.dll through the search path the process started with,
// which SetDefaultDllDirectories does not change in Wine 8 (on Windows it
// does). And cryptbase, as Wine's advapi32 implements RtlGenRandom itself
// rather than forwarding it there (window/library_search.h).
#include "tests/support/click_outcomes.h"
#include "tests/support/log_texts.h"
#include "tests/support/trojan_traces.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quillon::testing {
namespace {

using namespace log_texts;

constexpr const wchar_t* names_loaded_after_start[] = {L"uxtheme"};

// Start, 检查, 清除病毒 and close, each with its right outcome.
void start_check_remove_and_close(const std::filesystem::path& exe) {
    const click_case cases[] = {
        {"planted_check", [](machine_setup& r) { plant_pirate_image(r); }, button::check,
         pirate_found, ink::red},
        {"planted_removal",
         [](machine_setup& r) {
             plant_pirate_image(r);
             start_kart_svr(r, L"one");
         },
         button::remove, removed, ink::black},
    };
    form_driver driver(exe);
    ASSERT_TRUE(driver.form());
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_setup setup;
        c.arrange(setup);
        expect_click_outcome(driver, c, setup);
    }
    ::PostMessageW(driver.form(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(driver.process().ends_within(form_driver::patience_ms));
}

std::wstring dll_name(const wchar_t* name) { return std::wstring(name) + L".dll"; }
std::wstring mark_name(const wchar_t* name) { return std::wstring(name) + L".dll.loaded"; }
// The stand-in DLL, copied under each name planted.
std::filesystem::path stand_in_dll() { return program_directory() / L"quillon_planted_library.dll"; }

// Whether the control, run as Quillon.exe from a folder that holds a
// stand-in under that one name, loads it. The stand-in has none of the real
// DLL's functions, so the control may fail right after: it is watched only
// until the mark appears or it ends.
bool control_loads(const wchar_t* name) {
    const scoped_directory downloads(temporary_directory() / (L"Control-" + std::wstring(name)));
    const scoped_file program(downloads.path() / L"Quillon.exe",
                              program_directory() / L"quillon_unrestricted_program.exe");
    const scoped_file plant(downloads.path() / dll_name(name), stand_in_dll());
    const auto mark = downloads.path() / mark_name(name);
    const scoped_process control(program.path());
    EXPECT_TRUE(control.started());
    wait_until(deadline(form_driver::patience_ms),
               [&] { return std::filesystem::exists(mark) || control.ends_within(0); });
    return std::filesystem::exists(mark);
}

TEST(LibrarySearch, NoDllBesideTheProgramIsLoaded) {
    // Wine reads its overrides once, from the Linux environment the test
    // suite starts with (CMakeLists.txt sets it), and the program inherits it.
    std::string preferred;
    for (const wchar_t* name : names_loaded_after_start) {
        preferred += std::filesystem::path(name).string() + ",";
    }
    preferred.back() = '=';
    preferred += "n,b";
    const std::string overrides = std::getenv("WINEDLLOVERRIDES") ? std::getenv("WINEDLLOVERRIDES") : "";
    ASSERT_NE(overrides.find(preferred), std::string::npos)
        << "Wine does not prefer the folder's DLLs (" << preferred << "): " << overrides;
    for (const wchar_t* name : names_loaded_after_start) {
        ASSERT_TRUE(control_loads(name)) << "the control did not load the planted "
                                         << std::filesystem::path(dll_name(name)).string();
    }

    // Every name planted at once, and the program used as a user would.
    const scoped_directory downloads(temporary_directory() / L"Downloads");
    const scoped_file program(downloads.path() / L"Quillon.exe", from_host(QUILLON_PROGRAM_EXE));
    machine_setup planted;
    for (const wchar_t* name : names_loaded_after_start) {
        planted.add<scoped_file>(downloads.path() / dll_name(name), stand_in_dll());
    }
    start_check_remove_and_close(program.path());
    for (const wchar_t* name : names_loaded_after_start) {
        const auto mark = downloads.path() / mark_name(name);
        EXPECT_FALSE(std::filesystem::exists(mark)) << "loaded " << mark.string();
    }
}

// The exit code of a program that ends by itself; 0 when it does not.
DWORD exit_code_of(const std::filesystem::path& exe, const wchar_t* argument) {
    const scoped_process process(exe, std::nullopt, argument);
    const auto exit_code = process.exit_code_within(form_driver::patience_ms);
    if (!exit_code) ADD_FAILURE() << "did not start and end: " << exe.string();
    return exit_code.value_or(0);
}

// The stack guard's generator where the search cannot be restricted (XP,
// Vista and 7 without KB2533623): advapi32's forwarder would load cryptbase
// from the exe's folder first, so the program loads it from System32 by its
// full path before looking the generator up. Wine has no cryptbase: a
// stand-in goes into System32, and another beside the probe, which puts the
// exe's folder back at the head of the search first. Its control, loading
// cryptbase by name in that search, takes the one beside it.
TEST(LibrarySearch, TheGuardsGeneratorComesFromSystem32WhereTheSearchIsNotRestricted) {
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::filesystem::path system32(std::wstring(system, length));
    const scoped_file in_system32(system32 / L"cryptbase.dll", stand_in_dll());
    const scoped_directory downloads(temporary_directory() / L"Guard");
    const scoped_file probe(downloads.path() / L"Quillon.exe",
                            program_directory() / L"quillon_quiet_failure_probe.exe");
    const scoped_file plant(downloads.path() / L"cryptbase.dll", stand_in_dll());
    const auto beside = downloads.path() / L"cryptbase.dll.loaded";
    const auto from_system32 = system32 / L"cryptbase.dll.loaded";

    EXPECT_EQ(exit_code_of(probe.path(), L"by-name"), 1u);
    ASSERT_TRUE(std::filesystem::exists(beside)) << "the control did not load the planted cryptbase";
    std::filesystem::remove(beside);

    EXPECT_NE(exit_code_of(probe.path(), L"unrestricted"), 0u) << "no guard from the generator";
    EXPECT_FALSE(std::filesystem::exists(beside)) << "loaded " << beside.string();
    EXPECT_TRUE(std::filesystem::exists(from_system32)) << "cryptbase not loaded from System32";
    std::error_code ignored;
    std::filesystem::remove(from_system32, ignored);
}

// The path of the module of that file name in the process, or empty.
std::filesystem::path loaded_module(HANDLE process, std::wstring_view file_name) {
    HMODULE modules[512];
    DWORD needed = 0;
    if (!::EnumProcessModules(process, modules, sizeof(modules), &needed)) return {};
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameExW(process, modules[i], path, MAX_PATH);
        const std::filesystem::path module(std::wstring(path, length));
        if (_wcsicmp(module.filename().c_str(), std::wstring(file_name).c_str()) == 0) return module;
    }
    return {};
}

// The assembly version of a side-by-side DLL, from its folder's name
// (<processor>_<name>_<key>_<version>_<language>_<hash>), when it is one of
// the common controls' assemblies; empty otherwise. (Wine's version 6 file
// carries the version record of 5.80, so the record cannot tell.)
std::wstring common_controls_assembly_version(const std::filesystem::path& dll) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (const wchar_t c : dll.parent_path().filename().wstring() + L"_") {
        if (c != L'_') {
            part.push_back(c);
        } else {
            parts.push_back(part);
            part.clear();
        }
    }
    if (parts.size() < 4 || _wcsicmp(parts[1].c_str(), L"microsoft.windows.common-controls") != 0) {
        return {};
    }
    return parts[3];
}

// Loaded after the restriction, the common controls are still the version 6
// that the manifest asks for, the one with visual styles.
TEST(LibrarySearch, TheCommonControlsAreVersion6) {
    const form_driver driver(from_host(QUILLON_PROGRAM_EXE));
    ASSERT_TRUE(driver.form());
    const std::filesystem::path common_controls = loaded_module(driver.process().handle(), L"comctl32.dll");
    ASSERT_FALSE(common_controls.empty()) << "no comctl32.dll in the program";
    EXPECT_TRUE(common_controls_assembly_version(common_controls).starts_with(L"6."))
        << common_controls.string();
}

}  // namespace
}  // namespace quillon::testing
