/*
 * Answers machine queries from plain containers and records each call before deciding its result,
 * so refused and failed requests are counted too. Snapshots copy the running processes at that
 * moment and keep open_snapshots up to date through their lifetime. Ending a process or deleting a
 * file changes the same data that later queries read.
 */
#include "tests/support/fake_machine.h"

#include <algorithm>

namespace quillon::testing {
namespace {

// Puts each lower digit in front of the ones before it: 407 gives "7", "07", "407". The loop body
// runs before the test, so 0 gives "0" and not an empty text.
std::u16string decimal(process_id id) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + id % 10));
        id /= 10;
    } while (id != 0);
    return text;
}

class fake_snapshot final : public process_snapshot {
public:
    // The count is held by reference, so the machine must outlive its snapshots; the destructor
    // writes to it.
    fake_snapshot(std::vector<process_entry> entries, int& open_count)
        : entries_(std::move(entries)), open_count_(open_count) {
        ++open_count_;
    }
    ~fake_snapshot() override { --open_count_; }
    fake_snapshot(const fake_snapshot&) = delete;
    fake_snapshot& operator=(const fake_snapshot&) = delete;

    std::optional<process_entry> next() override {
        if (position_ == entries_.size()) return std::nullopt;
        return std::move(entries_[position_++]);  // each entry is handed out once
    }

private:
    std::vector<process_entry> entries_;
    std::size_t position_ = 0;
    int& open_count_;
};

}  // namespace

bool fake_machine::path_exists(std::u16string_view path) {
    calls.push_back({operation::path_exists, std::u16string(path)});
    return paths.contains(std::u16string(path));
}

std::u16string fake_machine::environment_variable(std::u16string_view name) {
    calls.push_back({operation::environment_variable, std::u16string(name)});
    const auto found = environment.find(std::u16string(name));
    // A missing variable and one set to an empty text give the same answer.
    return found == environment.end() ? std::u16string() : found->second;
}

std::optional<std::u16string> fake_machine::read_registry(std::u16string_view path) {
    calls.push_back({operation::read_registry, std::u16string(path)});
    if (!shell_available) return std::nullopt;
    const auto found = registry.find(std::u16string(path));
    if (found == registry.end()) return std::nullopt;
    // The stored value can itself be empty, so the caller sees no difference between a missing
    // value, one without a text form and an unavailable shell.
    return found->second;
}

std::unique_ptr<process_snapshot> fake_machine::snapshot_processes() {
    calls.push_back({operation::snapshot_processes, {}});
    if (snapshot_fails) return nullptr;
    std::vector<process_entry> entries;
    for (fake_process& process : processes) {
        if (!process.running) continue;
        entries.push_back({process.id, process.image_name});
        // The entry is already copied, so the snapshot lists a process that has gone by the time
        // the caller acts on it.
        if (process.exits_after_snapshot) process.running = false;
    }
    return std::make_unique<fake_snapshot>(std::move(entries), open_snapshots);
}

bool fake_machine::end_process(process_id id) {
    calls.push_back({operation::end_process, decimal(id)});
    const auto found = std::ranges::find_if(
        processes, [id](const fake_process& process) { return process.id == id; });
    // An unknown or stopped process counts as ended, even when its refusal flags are set; the
    // flags matter only while it runs.
    if (found == processes.end() || !found->running) return true;
    if (found->refuses_open || found->refuses_end) return false;
    found->running = false;
    return true;
}

bool fake_machine::delete_file(std::u16string_view path) {
    calls.push_back({operation::delete_file, std::u16string(path)});
    const std::u16string key(path);
    // A path must be in paths to be deletable; listing it only as undeletable does not make it
    // exist.
    if (!paths.contains(key) || undeletable_paths.contains(key)) return false;
    paths.erase(key);
    return true;
}

int fake_machine::count(operation op) const {
    return static_cast<int>(std::ranges::count(calls, op, &recorded_call::op));
}

std::vector<std::u16string> fake_machine::running_names() const {
    std::vector<std::u16string> names;
    for (const fake_process& process : processes) {
        if (process.running) names.push_back(process.image_name);
    }
    return names;
}

}  // namespace quillon::testing
