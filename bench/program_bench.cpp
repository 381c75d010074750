// Figures of the real program under Wine, each beside its baseline in the
// same run: start-up against an empty window, a check through the window
// against the same platform calls made directly, and killprocess over the
// real process list. Prints "name value" lines.
#include "check/known_paths.h"
#include "check/registry_probes.h"
#include "platform/com_win32.h"
#include "platform/machine_win32.h"
#include "platform/shell_registry_win32.h"
#include "removal/kill_process.h"
#include "tests/support/form_driver.h"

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
}

// The platform calls of a check that finds nothing, made directly through
// the program's own platform layer.
struct direct_check {
    platform::win32_machine machine;
    double registry_ms = 0, files_ms = 0;

    void run() {
        double start = now_ms();
        machine.path_exists(kart_thief_365_file);
        files_ms += now_ms() - start;
        start = now_ms();
        platform::read_registry_through_shell(golden_fox_server_key);
        platform::read_registry_through_shell(car_thief_run_value);
        registry_ms += now_ms() - start;
        start = now_ms();
        std::u16string genprotect = machine.environment_variable(u"windir");
        genprotect.append(genprotect_file_name);
        machine.path_exists(genprotect);
        machine.path_exists(pirate_image_file);
        files_ms += now_ms() - start;
    }
};

void bench_check(const std::filesystem::path& quillon) {
    constexpr int runs = 200;
    testing::scoped_process process(quillon);
    ::WaitForInputIdle(process.handle(), 10000);
    const HWND form = process.visible_window(L"QuillonForm1");
    const HWND check_button = ::GetDlgItem(form, QUILLON_ID_C1);
    // The button's click runs the whole check before the message returns.
    // Every message is bounded (form_driver::send): a hung program ends the
    // benchmark, slower, rather than holding it for ever.
    print("check_window_ms", median_of(runs, [&] { testing::form_driver::send(check_button, BM_CLICK); }));

    // Where the window's time goes: the parts of a click that are not the
    // check's own platform calls, each timed alone from outside.
    const HWND log = ::GetDlgItem(form, QUILLON_ID_TEXT2);
    std::wstring text(4096, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(log, text.data(), 4096)));
    print("window_message_round_trip_ms",
          median_of(runs, [&] { testing::form_driver::send(form, WM_NULL); }));
    print("window_button_press_ms", median_of(runs, [&] {
              testing::form_driver::send(check_button, WM_LBUTTONDOWN, MK_LBUTTON);
              testing::form_driver::send(check_button, WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));  // released outside: no click
          }));
    print("window_log_text_ms",
          median_of(runs, [&] { testing::form_driver::send(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }));
    print("window_log_scroll_ms",
          median_of(runs, [&] { testing::form_driver::send(log, WM_VSCROLL, SB_BOTTOM); }));

    direct_check direct;
    const double baseline = median_of(runs, [&] { direct.run(); });
    print("check_direct_calls_ms", baseline);
    print("check_direct_registry_ms", direct.registry_ms / runs);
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
                                       testing::from_host(QUILLON_PROGRAM_EXE));
    const testing::scoped_file empty(testing::temporary_directory() / L"EmptyWindow.exe",
                                     testing::program_directory() / L"quillon_empty_window.exe");
    bench_start_up(quillon.path(), empty.path());
    bench_check(quillon.path());
    bench_kill_process();
    return 0;
}
