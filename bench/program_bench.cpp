// Figures of the real program under Wine, each beside its baseline in the
// same run: start-up against an empty window, a check through the window
// against the same platform calls made directly, and killprocess over the
// real process list. Prints "name value" lines.
#include "check/known_paths.h"
#include "check/registry_probes.h"
#include "machine_fixture.h"
#include "platform/com_win32.h"
#include "platform/machine_win32.h"
#include "platform/text_win32.h"
#include "removal/kill_process.h"

#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace quillon;

double now_ms() {
    static const double ticks_per_ms = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticks_per_ms;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double median_of(int runs, const std::function<void()>& work) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const double start = now_ms();
        work();
        samples.push_back(now_ms() - start);
    }
    return median(samples);
}

void print(const char* name, double value) { std::printf("%s %.3f\n", name, value); }
void print_count(const char* name, long value) { std::printf("%s %ld\n", name, value); }

// Process start until its window waits for input.
double start_up_ms(const std::filesystem::path& exe) {
    const double start = now_ms();
    testing::scoped_process process(exe);
    ::WaitForInputIdle(process.handle(), 10000);
    const double elapsed = now_ms() - start;
    ::PostMessageW(process.visible_window(), WM_CLOSE, 0, 0);
    process.ends_within(5000);
    return elapsed;
}

void bench_start_up(const std::filesystem::path& quillon, const std::filesystem::path& empty) {
    std::vector<double> program, baseline;
    start_up_ms(quillon);  // warm the file cache and Wine's own start-up
    start_up_ms(empty);
    for (int i = 0; i < 15; ++i) {
        program.push_back(start_up_ms(quillon));
        baseline.push_back(start_up_ms(empty));
    }
    print("startup_quillon_ms", median(program));
    print("startup_empty_window_ms", median(baseline));
    print("startup_ratio", median(program) / median(baseline));
}

// The platform calls of a check that finds nothing, made directly.
struct direct_check {
    double shell_create_ms = 0, regread_ms = 0, files_ms = 0;

    void regread(std::u16string_view path) {
        double start = now_ms();
        platform::com_ptr<IDispatch> shell;
        CLSID class_id{};
        ::CLSIDFromProgID(L"WScript.Shell", &class_id);
        ::CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                           IID_IDispatch, shell.put_void());
        shell_create_ms += now_ms() - start;
        if (!shell) return;
        start = now_ms();
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"regread")};
        DISPID id = 0;
        shell->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        const platform::unique_bstr argument(
            ::SysAllocStringLen(platform::wide(path), static_cast<UINT>(path.size())));
        VARIANTARG argument_variant;
        ::VariantInit(&argument_variant);
        argument_variant.vt = VT_BSTR;
        argument_variant.bstrVal = argument.get();
        DISPPARAMS parameters{&argument_variant, nullptr, 1, 0};
        platform::unique_variant result, text;
        const HRESULT called = shell->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                             &parameters, result.put(), nullptr, nullptr);
        if (SUCCEEDED(called)) {
            ::VariantChangeType(text.put(), const_cast<VARIANT*>(&result.get()), 0, VT_BSTR);
        }
        regread_ms += now_ms() - start;
    }

    void run() {
        double start = now_ms();
        ::PathFileExistsA("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\SysInfo.wmp");
        files_ms += now_ms() - start;
        regread(golden_fox_server_key);
        regread(car_thief_run_value);
        start = now_ms();
        wchar_t windir[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(L"windir", windir, MAX_PATH);
        std::wstring genprotect(windir, length < MAX_PATH ? length : 0);
        genprotect += L"\\GenProtect.exe";
        char ansi[MAX_PATH * 2];
        ::WideCharToMultiByte(CP_ACP, 0, genprotect.c_str(), -1, ansi, sizeof(ansi), nullptr, nullptr);
        ::PathFileExistsA(ansi);
        ::PathFileExistsA("C:\\WINDOWS\\system32\\KartSvr.exe");
        files_ms += now_ms() - start;
    }
};

void bench_check(const std::filesystem::path& quillon) {
    constexpr int runs = 200;
    testing::scoped_process process(quillon);
    ::WaitForInputIdle(process.handle(), 10000);
    const HWND form = process.visible_window();
    const HWND check_button = ::GetWindow(form, GW_CHILD);
    // The button's click runs the whole check before SendMessage returns.
    print("check_window_ms",
          median_of(runs, [&] { ::SendMessageW(check_button, BM_CLICK, 0, 0); }));

    // Where the window's time goes: the parts of a click that are not the
    // check's own platform calls, each timed alone from outside.
    const HWND log = ::GetWindow(::GetWindow(check_button, GW_HWNDNEXT), GW_HWNDNEXT);
    std::wstring text(4096, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(log, text.data(), 4096)));
    print("window_message_round_trip_ms",
          median_of(runs, [&] { ::SendMessageW(form, WM_NULL, 0, 0); }));
    print("window_button_press_ms", median_of(runs, [&] {
              ::SendMessageW(check_button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
              ::SendMessageW(check_button, WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));  // released outside: no click
          }));
    print("window_log_text_ms",
          median_of(runs, [&] { ::SendMessageW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }));
    print("window_log_scroll_ms",
          median_of(runs, [&] { ::SendMessageA(log, WM_VSCROLL, SB_BOTTOM, 0); }));

    direct_check direct;
    const double baseline = median_of(runs, [&] { direct.run(); });
    print("check_direct_calls_ms", baseline);
    print("check_direct_shell_create_ms", direct.shell_create_ms / runs);
    print("check_direct_regread_ms", direct.regread_ms / runs);
    print("check_direct_file_tests_ms", direct.files_ms / runs);

    const auto memory = testing::linux_memory_of(quillon.string());
    print_count("program_resident_kb", memory ? memory->resident_kb : -1);
    print_count("program_peak_resident_kb", memory ? memory->peak_resident_kb : -1);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    process.ends_within(5000);
}

void bench_kill_process() {
    platform::win32_machine machine;
    int processes = 0;
    if (const auto snapshot = machine.snapshot_processes()) {
        while (snapshot->next()) ++processes;
    }
    print_count("real_processes", processes);
    print("killprocess_real_ms",
          median_of(200, [&] { killprocess(machine, u"NoSuchImage.exe"); }));
}

}  // namespace

int main() {
    const platform::com_apartment apartment;
    // Copies under this run's own folder, so their Linux processes are easy to find.
    const testing::scoped_file quillon(testing::temporary_directory() / L"Quillon.exe",
                                       testing::from_host(QUILLON_WIN64_EXE));
    const testing::scoped_file empty(testing::temporary_directory() / L"EmptyWindow.exe",
                                     testing::program_directory() / L"quillon_empty_window.exe");
    bench_start_up(quillon.path(), empty.path());
    bench_check(quillon.path());
    bench_kill_process();
    return 0;
}
