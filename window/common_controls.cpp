#include "window/common_controls.h"

#include "window/system_function.h"

namespace quillon::window {

platform::unique_module load_common_controls() {
    // The manifest's activation context redirects this name to version 6.
    platform::unique_module common_controls(::LoadLibraryW(L"comctl32.dll"));
    // Windows XP applies the visual styles only after this call.
    if (const auto init = find_function<void(WINAPI*)()>(common_controls.get(), "InitCommonControls")) {
        init();
    }
    return common_controls;
}

}  // namespace quillon::window
