#include "platform/machine_win32.h"

#include "platform/handles_win32.h"
#include "platform/shell_registry_win32.h"
#include "platform/text_win32.h"

#include <shlwapi.h>
#include <tlhelp32.h>

#include <cstring>

namespace quillon::platform {
namespace {

#if defined(_WIN32) && !defined(_WIN64)
// The record whose layout the process walk relies on: ANSI, 296 bytes.
static_assert(sizeof(PROCESSENTRY32) == 296, "32-bit ANSI PROCESSENTRY32 is 296 bytes");
#endif

class toolhelp_snapshot final : public process_snapshot {
public:
    explicit toolhelp_snapshot(unique_file_handle handle) noexcept : handle_(std::move(handle)) {
        // Set once: every later step of the walk fills the same record.
        record_.dwSize = sizeof(record_);
    }

    std::optional<process_entry> next() override {
        const BOOL found = started_ ? ::Process32Next(handle_.get(), &record_)
                                    : ::Process32First(handle_.get(), &record_);
        started_ = true;
        if (!found) return std::nullopt;
        const std::size_t length = ::strnlen(record_.szExeFile, sizeof(record_.szExeFile));
        return process_entry{record_.th32ProcessID,
                             from_ansi(std::string_view(record_.szExeFile, length))};
    }

private:
    unique_file_handle handle_;
    PROCESSENTRY32 record_{};
    bool started_ = false;
};

}  // namespace

bool win32_machine::path_exists(std::u16string_view path) {
    const auto ansi = to_ansi(path);
    return ansi && ::PathFileExistsA(ansi->c_str()) != FALSE;
}

std::u16string win32_machine::environment_variable(std::u16string_view name) {
    const std::u16string terminated(name);
    std::u16string value(256, u'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(
            wide(terminated), reinterpret_cast<wchar_t*>(value.data()),
            static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // too small: length is the size needed, NUL included
    }
}

std::optional<std::u16string> win32_machine::read_registry(std::u16string_view path) {
    return read_registry_through_shell(path);
}

std::unique_ptr<process_snapshot> win32_machine::snapshot_processes() {
    unique_file_handle handle(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!handle) return nullptr;
    return std::make_unique<toolhelp_snapshot>(std::move(handle));
}

bool win32_machine::end_process(process_id id) {
    const unique_handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
    // An identifier that no longer names a process: it ended after the
    // snapshot was taken, which is what was wanted.
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::TerminateProcess(process.get(), 0) != FALSE;
}

bool win32_machine::delete_file(std::u16string_view path) {
    const auto ansi = to_ansi(path);
    return ansi && ::DeleteFileA(ansi->c_str()) != FALSE;
}

}  // namespace quillon::platform
