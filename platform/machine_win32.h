#pragma once

#include "platform/machine.h"

namespace quillon::platform {

// The real machine: each operation is one Windows call or a short sequence
// of them, with the text converted at the call. Needs a COM apartment on the
// calling thread for read_registry.
class win32_machine final : public machine {
public:
    bool path_exists(std::u16string_view path) override;
    std::u16string environment_variable(std::u16string_view name) override;
    std::optional<std::u16string> read_registry(std::u16string_view path) override;
    std::unique_ptr<process_snapshot> snapshot_processes() override;
    bool end_process(process_id id) override;
    bool delete_file(std::u16string_view path) override;
};

}  // namespace quillon::platform
