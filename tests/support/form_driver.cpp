#include "tests/support/form_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace quillon::testing {

RECT client_rect_on_screen(HWND window) {
    RECT area{};
    ::GetClientRect(window, &area);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

form_driver::form_driver(const std::filesystem::path& exe, std::optional<WORD> show_state)
    : process_(exe, show_state) {
    const deadline limit(patience_ms);
    // Idle means the window is shown, focused and waiting in its message loop.
    if (!process_.ready_by(limit)) return;
    wait_until(limit, [this] {
        form_ = process_.visible_window(L"QuillonForm1");
        return form_ != nullptr;
    });
}

form_driver::~form_driver() {
    if (form_ && ::IsWindow(form_)) ::PostMessageW(form_, WM_CLOSE, 0, 0);
    process_.ends_within(5000);
}

bool form_driver::responsive() const { return send(form_, WM_NULL).has_value(); }

std::optional<LRESULT> form_driver::send(HWND window, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG, patience_ms, &answer)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(answer);
}

std::u16string form_driver::log_text() const {
    const std::wstring shown = text(log_box());
    return std::u16string(shown.begin(), shown.end());
}

HWND form_driver::focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(form_, nullptr), &info);
    return info.hwndFocus;
}

std::wstring form_driver::text(HWND window) {
    const auto length = send(window, WM_GETTEXTLENGTH);
    if (!length) return {};
    std::wstring buffer(static_cast<std::size_t>(*length) + 1, L'\0');
    const auto copied = send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(std::min(static_cast<std::size_t>(copied.value_or(0)), buffer.size()));
    return buffer;
}

std::wstring form_driver::class_name(HWND window) {
    wchar_t name[256] = {};
    const int length = ::GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

std::optional<int> form_driver::line_spacing(HWND box) {
    const auto first = send(box, EM_POSFROMCHAR, 0);
    const auto second_line = send(box, EM_LINEINDEX, 1);
    if (!first || !second_line) return std::nullopt;
    const auto second = send(box, EM_POSFROMCHAR, static_cast<WPARAM>(*second_line));
    if (!second) return std::nullopt;
    return static_cast<short>(HIWORD(*second)) - static_cast<short>(HIWORD(*first));
}

RECT form_driver::rect_in_parent(HWND window) const {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void form_driver::bring_to_front() {
    const bool in_front = eventually([this] {
        if (::GetForegroundWindow() == form_) return true;
        ::SetForegroundWindow(form_);
        return false;
    });
    if (!in_front) ADD_FAILURE() << "the window did not come to the front";
}

void form_driver::press_key(WORD key, bool with_shift) {
    bring_to_front();
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (with_shift) add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (with_shift) add(VK_SHIFT, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void form_driver::click(HWND control) {
    bring_to_front();
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, inputs, sizeof(INPUT));
}

bool form_driver::wait_for_focus(HWND control) const {
    return eventually([&] { return focus() == control; });
}

bool form_driver::wait_for_log(std::u16string_view expected) const {
    return eventually([&] { return log_text() == expected; });
}

ink form_driver::wait_for_ink(HWND box, ink expected) const {
    ink shown = ink::none;
    eventually([&] {
        shown = ink_of(box);
        return shown == expected;
    });
    return shown;
}

std::vector<DWORD> form_driver::pixels_of(HWND box) const { return screen_pixels(client_rect_on_screen(box)); }

ink form_driver::ink_of(HWND box) const {
    const std::vector<DWORD> pixels = pixels_of(box);
    return classify_ink(std::vector<std::uint32_t>(pixels.begin(), pixels.end()));
}

void form_driver::save_screenshot(const std::filesystem::path& file) const {
    // The banner's place shows one colour until its picture is painted there
    // (after the boxes, which the test has waited for); none where it has no
    // room.
    eventually([this] {
        const std::vector<DWORD> banner = pixels_of(this->banner());
        return banner.empty() ||
               std::adjacent_find(banner.begin(), banner.end(), std::not_equal_to<>()) != banner.end();
    });
    RECT area{};
    ::GetWindowRect(form_, &area);
    std::vector<DWORD> pixels = screen_pixels(area);
    for (DWORD& pixel : pixels) pixel |= 0xFF000000;  // opaque: the screen has no alpha
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    BITMAPFILEHEADER header{};
    BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof(header) + sizeof(info);
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size() * sizeof(DWORD));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size() * sizeof(DWORD)));
}

}  // namespace quillon::testing
