// Quillon: checks for five account-stealing trojans aimed at 跑跑 players and
// removes one of them, Pirate 2.0.
#include "platform/com_win32.h"
#include "window/form1.h"
#include "window/common_controls.h"

#include <windows.h>

namespace {

int run_message_loop(const quillon::window::form1& form) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.ignores(message)) continue;
        // The dialog manager gives the plain window Tab, Shift+Tab and Enter.
        if (::IsDialogMessageW(form.handle(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

// The launcher's show command is not taken: see form1::show.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The DLL search was restricted before this line (process_start.cpp): the
    // common controls come from System32.
    const auto common_controls = quillon::window::load_common_controls();
    // The registry probes use the script host's COM object on this thread.
    const quillon::platform::com_apartment apartment;
    const auto form = quillon::window::form1::create(instance);
    if (!form) return 1;
    form->show();
    return run_message_loop(*form);
}
