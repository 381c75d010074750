// What a 32-bit program sees on 64-bit Windows: system32 is SysWOW64 and the
// registry is its 32-bit view, where the 32-bit trojans write too. Only a
// 32-bit test program under WOW64 can show it; these let it look past.
#pragma once

#include "tests/support/machine_fixture.h"

#include <windows.h>

#include <filesystem>
#include <optional>

namespace quillon::testing {

// True in a 32-bit program on 64-bit Windows (and 64-bit Wine).
bool under_wow64();

// While it lives, this thread sees the 64-bit System32.
class native_file_view {
public:
    native_file_view();
    ~native_file_view();
    native_file_view(const native_file_view&) = delete;
    native_file_view& operator=(const native_file_view&) = delete;

private:
    PVOID redirection_ = nullptr;
};

// A file made and removed in the 64-bit System32, out of a 32-bit program's
// sight.
class native_system_file {
public:
    explicit native_system_file(const std::filesystem::path& path);
    ~native_system_file();
    native_system_file(const native_system_file&) = delete;
    native_system_file& operator=(const native_system_file&) = delete;
    bool exists() const;

private:
    std::filesystem::path path_;
    std::optional<scoped_file> file_;
};

}  // namespace quillon::testing
