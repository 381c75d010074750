/*
 * Both registry reads share one helper that overwrites the caller's string, so no earlier result
 * survives.
 */
#include "check/registry_probes.h"

namespace quillon {
namespace {

void probe(platform::machine& machine, std::u16string_view path, std::u16string& member) {
    // A failed read and an empty value end alike.
    member = machine.read_registry(path).value_or(std::u16string());
}

}  // namespace

void jinhua(platform::machine& machine, std::u16string& inprocserver) {
    probe(machine, golden_fox_server_key, inprocserver);
}

void touchezeia(platform::machine& machine, std::u16string& runentry) {
    probe(machine, car_thief_run_value, runentry);
}

}  // namespace quillon
