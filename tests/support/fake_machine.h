// An in-memory machine for tests: plain data to set up, and a record of
// every operation asked of it.
#pragma once

#include "platform/machine.h"

#include <map>
#include <set>
#include <vector>

namespace quillon::testing {

using platform::process_entry;
using platform::process_id;
using platform::process_snapshot;

enum class operation {
    path_exists,
    environment_variable,
    read_registry,
    snapshot_processes,
    end_process,
    delete_file,
};

struct recorded_call {
    operation op;
    std::u16string argument;  // a path or name; the decimal id for end_process

    bool operator==(const recorded_call&) const = default;
};

struct fake_process {
    process_id id = 0;
    std::u16string image_name;
    bool refuses_open = false;  // OpenProcess is denied
    bool refuses_end = false;   // TerminateProcess fails
    bool running = true;
    bool exits_after_snapshot = false;  // listed by the next snapshot, then gone
};

class fake_machine final : public platform::machine {
public:
    // Files and directories; a path exists when it is listed here exactly.
    std::set<std::u16string> paths;
    // Paths that exist but cannot be deleted (locked, in use, denied).
    std::set<std::u16string> undeletable_paths;
    std::map<std::u16string, std::u16string> environment;

    // The shell object can be created.
    bool shell_available = true;
    // Registry values by path; an empty optional is a value with no text form.
    std::map<std::u16string, std::optional<std::u16string>> registry;

    std::vector<fake_process> processes;
    bool snapshot_fails = false;

    std::vector<recorded_call> calls;
    int open_snapshots = 0;  // taken and not yet released

    bool path_exists(std::u16string_view path) override;
    std::u16string environment_variable(std::u16string_view name) override;
    std::optional<std::u16string> read_registry(std::u16string_view path) override;
    std::unique_ptr<process_snapshot> snapshot_processes() override;
    bool end_process(process_id id) override;
    bool delete_file(std::u16string_view path) override;

    // How many times the operation was asked for.
    int count(operation op) const;
    // The image names of the processes still running, in table order.
    std::vector<std::u16string> running_names() const;
};

}  // namespace quillon::testing
