#include "check/trojan_check.h"

#include "check/known_paths.h"
#include "check/registry_probes.h"

#include <optional>
#include <string>

namespace quillon {
namespace {

constexpr std::u16string_view found_365_thief = u"发现到 365卡丁车大盗，请勿登陆跑跑";
constexpr std::u16string_view found_golden_fox = u"\r\n发现到 金狐卡丁车大盗，请勿登陆跑跑";
constexpr std::u16string_view found_car_thief = u"\r\n发现到 跑跑偷车贼变种，请勿登陆跑跑";
constexpr std::u16string_view found_genprotect = u"\r\n发现到 魔域跑跑木马变种，请勿登陆跑跑";
constexpr std::u16string_view found_pirate = u"\r\n发现到 Pirate 2.0，可清除...";
constexpr std::u16string_view found_nothing = u"   没有检测到上述木马...";

// The 魔域 variant's file in the Windows directory. Without a Windows
// directory there is nothing to test: the bare "\GenProtect.exe" would name a
// file at the root of the current drive, which says nothing about the trojan.
bool genprotect_present(platform::machine& machine, std::u16string& genprotectpath) {
    const std::u16string windows_directory = machine.environment_variable(u"windir");
    if (windows_directory.empty()) {
        genprotectpath.clear();
        return false;
    }
    genprotectpath = windows_directory;
    genprotectpath.append(genprotect_file_name);
    return machine.path_exists(genprotectpath);
}

// The message of the first trojan found; empty when none was.
std::optional<std::u16string_view> first_finding(platform::machine& machine, probe_members& members) {
    if (machine.path_exists(kart_thief_365_file)) return found_365_thief;

    jinhua(machine, members.inprocserver);
    if (members.inprocserver == golden_fox_library) return found_golden_fox;

    touchezeia(machine, members.runentry);
    if (members.runentry == pirate_image_file) return found_car_thief;

    if (genprotect_present(machine, members.genprotectpath)) return found_genprotect;

    if (machine.path_exists(pirate_image_file)) return found_pirate;

    return std::nullopt;
}

}  // namespace

void run_trojan_check(platform::machine& machine, detection_log& log, probe_members& members) {
    log.reset();
    log.set_colour(red);
    if (const auto finding = first_finding(machine, members)) {
        log.append(*finding);
    } else {
        log.append(found_nothing);
        log.set_colour(blue);
    }
    log.scroll_to_end();
}

}  // namespace quillon
