// The few operations of the machine that the check and the removal use.
// The program's start picks the Windows implementation; tests use the fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::platform {

using process_id = std::uint32_t;

struct process_entry {
    process_id id = 0;
    std::u16string image_name;  // file name of the image, without directory
};

// One pass over the processes that were running when it was taken.
class process_snapshot {
public:
    virtual ~process_snapshot() = default;
    // The next process of the walk; empty at the end.
    virtual std::optional<process_entry> next() = 0;
};

class machine {
public:
    virtual ~machine() = default;

    // True when a file or a directory exists at the path.
    virtual bool path_exists(std::u16string_view path) = 0;

    // The variable's value; empty when it is undefined.
    virtual std::u16string environment_variable(std::u16string_view name) = 0;

    // The value the script host's shell object reads at the path, as text;
    // empty when the object cannot be made, the read fails or the value has
    // no text form.
    virtual std::optional<std::u16string> read_registry(std::u16string_view path) = 0;

    // Null when no snapshot can be taken.
    virtual std::unique_ptr<process_snapshot> snapshot_processes() = 0;

    // Ends the process with exit code 0. True when it was ended or had
    // already gone; false when it could not be opened or ended.
    virtual bool end_process(process_id id) = 0;

    virtual bool delete_file(std::u16string_view path) = 0;
};

}  // namespace quillon::platform
