/*
 * Makes each change to the machine in a constructor and undoes it in the matching destructor, so
 * cleanup follows scope and runs in reverse order of construction. The file and directory
 * constructors let std::filesystem throw, while their destructors take an error_code because they
 * run during unwinding too. A started process is followed by its handle for waiting and ending,
 * and by its id for finding its windows. The free functions look at processes from outside, by id
 * or through Wine's view of Linux, and waits made of several steps share one deadline.
 */
#include "tests/support/machine_fixture.h"

#include <shlwapi.h>

#include <fstream>
#include <iterator>

namespace quillon::testing {

// Opens the key if it exists already, and the destructor deletes it all the same, so the subkey
// must be one the test can afford to lose.
scoped_registry_key::scoped_registry_key(std::wstring subkey) : subkey_(std::move(subkey)) {
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key_, nullptr);
}

scoped_registry_key::~scoped_registry_key() {
    // Closed before the deletion: a key deleted while a handle to it is open lingers until that
    // handle closes.
    if (key_) ::RegCloseKey(key_);
    ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, subkey_.c_str());
}

void scoped_registry_key::set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ::RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
}

void scoped_registry_key::set_text(const wchar_t* name, std::wstring_view text, DWORD type) {
    // The view need not end in a null, but c_str() does. The size counts bytes with the
    // terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
    const std::wstring terminated(text);
    set(name, type, terminated.c_str(), static_cast<DWORD>((terminated.size() + 1) * sizeof(wchar_t)));
}

void scoped_registry_key::set_dword(const wchar_t* name, DWORD value) {
    set(name, REG_DWORD, &value, sizeof(value));
}

// The temporary string lives until the delegated constructor returns, and by then the value is
// written.
scoped_registry_value::scoped_registry_value(std::wstring subkey, std::wstring name,
                                             std::wstring_view text, REGSAM view)
    : scoped_registry_value(std::move(subkey), std::move(name), REG_SZ, std::wstring(text).c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view) {}

scoped_registry_value::scoped_registry_value(std::wstring subkey, std::wstring name, DWORD type,
                                             const void* data, DWORD size, REGSAM view)
    : subkey_(std::move(subkey)), name_(std::move(name)), view_(view) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    ::RegSetValueExW(key, name_.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

scoped_registry_value::~scoped_registry_value() {
    HKEY key = nullptr;
    // Opens with the same view as the constructor, so that the value is looked for in the same
    // half of a 64-bit registry. Opening instead of creating keeps a key that is gone meanwhile
    // from coming back.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, KEY_SET_VALUE | view_, &key) ==
        ERROR_SUCCESS) {
        ::RegDeleteValueW(key, name_.c_str());
        ::RegCloseKey(key);
    }
}

scoped_file::scoped_file(std::filesystem::path path, std::string_view content)
    : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    // The temporary stream closes at the end of this statement, so the content can be read as soon
    // as the constructor returns.
    std::ofstream(path_, std::ios::binary) << content;
}

scoped_file::scoped_file(std::filesystem::path path, const std::filesystem::path& copy_of)
    : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    std::filesystem::copy_file(copy_of, path_, std::filesystem::copy_options::overwrite_existing);
}

scoped_file::~scoped_file() {
    std::error_code ignored;
    // Windows refuses to delete a read-only file; adding the write permission clears that
    // attribute first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove(path_, ignored);
}

scoped_directory::scoped_directory(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
}

scoped_directory::~scoped_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

scoped_environment_variable::scoped_environment_variable(std::wstring name, const wchar_t* value)
    : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    // A length of 0 means undefined or defined as empty. The error code tells them apart, so that
    // the destructor removes the one and restores the other.
    was_defined_ = length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old_value_.assign(buffer, length);
    ::SetEnvironmentVariableW(name_.c_str(), value);
}

scoped_environment_variable::~scoped_environment_variable() {
    ::SetEnvironmentVariableW(name_.c_str(), was_defined_ ? old_value_.c_str() : nullptr);
}

// The backup key has one fixed name, so two of these must not live at once.
scoped_hidden_key::scoped_hidden_key(std::wstring subkey)
    : subkey_(std::move(subkey)), backup_(L"SOFTWARE\\QuillonTestHidden") {
    HKEY backup = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, backup_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &backup, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const bool saved = ::SHCopyKeyW(HKEY_LOCAL_MACHINE, subkey_.c_str(), backup, 0) == ERROR_SUCCESS;
    ::RegCloseKey(backup);
    // Deletes the original only after a complete copy, so a failed copy leaves the key in place
    // and hidden() false.
    hidden_ = saved && ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, subkey_.c_str()) == ERROR_SUCCESS;
}

scoped_hidden_key::~scoped_hidden_key() {
    HKEY restored = nullptr;
    // Without the check for hidden_, a key that was never there would be created here.
    if (hidden_ && ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &restored, nullptr) == ERROR_SUCCESS) {
        ::SHCopyKeyW(HKEY_LOCAL_MACHINE, backup_.c_str(), restored, 0);
        ::RegCloseKey(restored);
    }
    ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, backup_.c_str());
}

scoped_process::scoped_process(const std::filesystem::path& exe, std::optional<WORD> show_state,
                               std::wstring_view arguments) {
    // Quoted so that a path with spaces stays one argument. The string is not const because
    // CreateProcessW may write to its command line.
    std::wstring command_line = L"\"" + exe.wstring() + L"\"";
    if (!arguments.empty()) command_line += L" " + std::wstring(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (show_state) {
        // Windows ignores wShowWindow unless this flag is set.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *show_state;
    }
    PROCESS_INFORMATION information{};
    if (::CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         exe.parent_path().c_str(), &startup, &information)) {
        ::CloseHandle(information.hThread);
        process_.reset(information.hProcess);
        id_ = information.dwProcessId;
    } else {
        start_error_ = ::GetLastError();
    }
}

scoped_process::~scoped_process() {
    // TerminateProcess only starts the ending; the wait lets the exe be released before a file
    // fixture made earlier deletes it. After close_handle() there is nothing to end here, and the
    // process runs on.
    if (process_ && !ends_within(0)) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 5000);
    }
}

namespace {

// Carries the question into the EnumWindows callback and the answer back out.
struct window_search {
    DWORD process_id;
    std::wstring_view class_name;
    HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<window_search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search.process_id || !::IsWindowVisible(window)) return TRUE;
    wchar_t name[256] = {};
    const int length = ::GetClassNameW(window, name, 256);
    // An empty class name accepts any window. TRUE goes on to the next window, FALSE stops at the
    // first match.
    if (!search.class_name.empty() &&
        search.class_name != std::wstring_view(name, length > 0 ? length : 0)) {
        return TRUE;
    }
    search.found = window;
    return FALSE;
}

}  // namespace

HWND scoped_process::visible_window(std::wstring_view class_name) const {
    window_search search{id_, class_name, nullptr};
    ::EnumWindows(&match_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<DWORD> scoped_process::exit_code_within(DWORD milliseconds) const {
    DWORD exit_code = 0;
    // The wait comes first because GetExitCodeProcess also succeeds for a running process, giving
    // STILL_ACTIVE (259).
    if (!started() || !ends_within(milliseconds) || !::GetExitCodeProcess(process_.get(), &exit_code)) {
        return std::nullopt;
    }
    return exit_code;
}

bool scoped_process::ends_within(DWORD milliseconds) const {
    // A timeout and a failed wait both count as not ended, so a process that did not start never
    // passes.
    return ::WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0;
}

bool scoped_process::ready_by(const deadline& limit) const {
    return process_ && ::WaitForInputIdle(process_.get(), limit.remaining()) == 0;
}

std::string scoped_process::state() const {
    if (!process_) return "did not start (error " + std::to_string(start_error_) + ")";
    const std::optional<DWORD> exit_code = exit_code_within(0);
    if (!exit_code) return "runs";
    return "ended with exit code " + std::to_string(*exit_code);
}

DWORD error_opening_to_end(DWORD id) {
    const platform::unique_handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
    // The error is read before the handle's destructor runs, as the return value is computed
    // first.
    return process ? 0 : ::GetLastError();
}

// An open handle keeps an ended process's id valid, so a test must call close_handle() on its own
// scoped_process first.
bool id_gone_by(DWORD id, const deadline& limit) {
    return wait_until(limit, [id] { return error_opening_to_end(id) == ERROR_INVALID_PARAMETER; });
}

bool all_end_by(const std::vector<const scoped_process*>& processes, const deadline& limit) {
    for (const scoped_process* process : processes) {
        // With 5000 ms in all, a first process that takes 3000 leaves 2000 for the second. Once
        // nothing is left, processes that have already ended still pass.
        if (!process->ends_within(limit.remaining())) return false;
    }
    return true;
}

std::filesystem::path temporary_directory() {
    // Made once per run; the process id keeps test programs running side by side apart.
    static const std::filesystem::path directory = [] {
        auto path = std::filesystem::temp_directory_path() /
                    (L"quillon-test-" + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return directory;
}

std::filesystem::path program_directory() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::optional<linux_memory> linux_memory_of(std::string_view marker) {
    std::error_code error;
    // Where there is no such directory, the error code makes the loop empty and the result is
    // nullopt.
    for (const auto& entry : std::filesystem::directory_iterator(L"Z:\\proc", error)) {
        const std::wstring name = entry.path().filename().wstring();
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        std::ifstream cmdline(entry.path() / L"cmdline", std::ios::binary);
        // Linux separates the arguments with null characters, so the marker must lie within one
        // argument. The first process that matches is taken.
        const std::string command{std::istreambuf_iterator<char>(cmdline), {}};
        if (command.find(marker) == std::string::npos) continue;
        linux_memory memory;
        std::ifstream status(entry.path() / L"status");
        for (std::string line; std::getline(status, line);) {
            // From "VmRSS:   5120 kB", substr(6) leaves "   5120 kB"; stol skips the blanks and
            // stops after 5120. A line that is missing leaves -1.
            if (line.rfind("VmRSS:", 0) == 0) memory.resident_kb = std::stol(line.substr(6));
            if (line.rfind("VmHWM:", 0) == 0) memory.peak_resident_kb = std::stol(line.substr(6));
        }
        return memory;
    }
    return std::nullopt;
}

std::filesystem::path from_host(std::string_view unix_path) {
    std::wstring path = L"Z:";
    // "/tmp/a" becomes "Z:\tmp\a". Characters are widened one by one without decoding, which suits
    // ASCII paths.
    for (const char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return path;
}

}  // namespace quillon::testing
