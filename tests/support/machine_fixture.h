// Things a Windows test puts on the machine and takes away again, whatever
// happens: registry keys, files, directories, environment variables and
// processes.
#pragma once

#include "platform/handles_win32.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillon::testing {

// One bound for a whole wait made of many: each step gets what is left.
class deadline {
public:
    explicit deadline(DWORD milliseconds) : end_(::GetTickCount() + milliseconds) {}
    DWORD remaining() const {
        const DWORD now = ::GetTickCount();
        return static_cast<LONG>(end_ - now) > 0 ? end_ - now : 0;
    }
    bool passed() const { return remaining() == 0; }

private:
    DWORD end_;
};

// Polls the condition until it holds or the deadline passes.
template <typename Condition>
bool wait_until(const deadline& limit, Condition condition) {
    for (;;) {
        if (condition()) return true;
        if (limit.passed()) return false;
        ::Sleep(20);
    }
}

// A key under HKEY_LOCAL_MACHINE, removed with all below it at the end.
class scoped_registry_key {
public:
    explicit scoped_registry_key(std::wstring subkey);
    ~scoped_registry_key();
    scoped_registry_key(const scoped_registry_key&) = delete;
    scoped_registry_key& operator=(const scoped_registry_key&) = delete;

    // An empty name sets the key's default value.
    void set(const wchar_t* name, DWORD type, const void* data, DWORD size);
    void set_text(const wchar_t* name, std::wstring_view text, DWORD type = REG_SZ);
    void set_dword(const wchar_t* name, DWORD value);

private:
    std::wstring subkey_;
    HKEY key_ = nullptr;
};

// A text value in a key under HKEY_LOCAL_MACHINE that may be there already
// (the key is made if missing and left); only the value is removed at the end.
class scoped_registry_value {
public:
    // The view is KEY_WOW64_64KEY or KEY_WOW64_32KEY for another than this
    // program's own.
    scoped_registry_value(std::wstring subkey, std::wstring name, std::wstring_view text,
                          REGSAM view = 0);
    scoped_registry_value(std::wstring subkey, std::wstring name, DWORD type, const void* data,
                          DWORD size, REGSAM view = 0);
    ~scoped_registry_value();
    scoped_registry_value(const scoped_registry_value&) = delete;
    scoped_registry_value& operator=(const scoped_registry_value&) = delete;

private:
    std::wstring subkey_;
    std::wstring name_;
    REGSAM view_;
};

// A file (with its missing parent directories), deleted at the end.
class scoped_file {
public:
    explicit scoped_file(std::filesystem::path path, std::string_view content = "test");
    // A copy of another file.
    scoped_file(std::filesystem::path path, const std::filesystem::path& copy_of);
    ~scoped_file();
    scoped_file(const scoped_file&) = delete;
    scoped_file& operator=(const scoped_file&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A directory (with its missing parents), removed with its content at the end.
class scoped_directory {
public:
    explicit scoped_directory(std::filesystem::path path);
    ~scoped_directory();
    scoped_directory(const scoped_directory&) = delete;
    scoped_directory& operator=(const scoped_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An environment variable of this process, restored at the end.
class scoped_environment_variable {
public:
    // A null value undefines the variable.
    scoped_environment_variable(std::wstring name, const wchar_t* value);
    ~scoped_environment_variable();
    scoped_environment_variable(const scoped_environment_variable&) = delete;
    scoped_environment_variable& operator=(const scoped_environment_variable&) = delete;

private:
    std::wstring name_;
    std::wstring old_value_;
    bool was_defined_ = false;
};

// The registry key, moved out of the way for a while: copied aside and
// deleted, then put back as it was at the end.
class scoped_hidden_key {
public:
    explicit scoped_hidden_key(std::wstring subkey);
    ~scoped_hidden_key();
    scoped_hidden_key(const scoped_hidden_key&) = delete;
    scoped_hidden_key& operator=(const scoped_hidden_key&) = delete;
    bool hidden() const { return hidden_; }

private:
    std::wstring subkey_;
    std::wstring backup_;
    bool hidden_ = false;
};

// A process started from an exe, ended at the end if it still runs.
class scoped_process {
public:
    // The show state is what a shortcut's "Run" setting hands the program
    // (STARTUPINFO's wShowWindow); none by default. The arguments follow
    // the program's name on its command line.
    explicit scoped_process(const std::filesystem::path& exe,
                            std::optional<WORD> show_state = std::nullopt,
                            std::wstring_view arguments = {});
    ~scoped_process();
    scoped_process(const scoped_process&) = delete;
    scoped_process& operator=(const scoped_process&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_.get(); }
    // Its first visible top-level window, of the class when one is named;
    // null when it shows none.
    HWND visible_window(std::wstring_view class_name = {}) const;
    // True when the process has ended within the time given.
    bool ends_within(DWORD milliseconds) const;
    // Its exit code once it has ended within the time given; empty where it
    // did not start or still runs.
    std::optional<DWORD> exit_code_within(DWORD milliseconds) const;
    // True when it waits for input (it has started) before the deadline.
    bool ready_by(const deadline& limit) const;
    // "runs", "ended with exit code N" or "did not start (error N)".
    std::string state() const;
    // Lets go of the test's own handle to the process.
    void close_handle() { process_.reset(); }

private:
    platform::unique_handle process_;
    DWORD id_ = 0;
    DWORD start_error_ = 0;
};

// What a test case put on the machine, taken away in reverse order (a file's
// open handle before the file) when the setup goes.
class machine_setup {
public:
    machine_setup() = default;
    ~machine_setup() {
        while (!items_.empty()) items_.pop_back();
    }
    machine_setup(const machine_setup&) = delete;
    machine_setup& operator=(const machine_setup&) = delete;

    template <typename T, typename... Args>
    T& add(Args&&... args) {
        auto item = std::make_shared<T>(std::forward<Args>(args)...);
        T& added = *item;
        items_.push_back(std::move(item));
        if constexpr (std::is_same_v<T, scoped_process>) processes_.push_back(&added);
        return added;
    }
    void hold(std::shared_ptr<void> item) { items_.push_back(std::move(item)); }

    // The processes it started, in order.
    const std::vector<const scoped_process*>& processes() const { return processes_; }

private:
    std::vector<std::shared_ptr<void>> items_;
    std::vector<const scoped_process*> processes_;
};

// How opening the process of that id to end it fails: 0 where it opens,
// ERROR_INVALID_PARAMETER where no process has the id, ERROR_ACCESS_DENIED
// where the process may not be ended.
DWORD error_opening_to_end(DWORD id);

// True when the id names no process by the deadline: ended, and its object
// gone with the last handle to it (Wine keeps it a moment longer).
bool id_gone_by(DWORD id, const deadline& limit);

// True when every process has ended by the deadline.
bool all_end_by(const std::vector<const scoped_process*>& processes, const deadline& limit);

// A temporary directory for this run; it goes with the throw-away prefix.
std::filesystem::path temporary_directory();

// The directory of the running test program, where its helper programs are.
std::filesystem::path program_directory();

// Memory of a Wine process as Linux counts it, found by a marker in its
// command line (Wine 8 reads zero for another process's own counters).
struct linux_memory {
    long resident_kb = -1;       // VmRSS
    long peak_resident_kb = -1;  // VmHWM
};
std::optional<linux_memory> linux_memory_of(std::string_view marker);

// A path of the Linux side as Wine's drive Z: shows it.
std::filesystem::path from_host(std::string_view unix_path);

}  // namespace quillon::testing
