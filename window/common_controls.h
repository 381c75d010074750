// The common controls: not a KnownDLL, and they load uxtheme, so the program
// loads them itself once the DLL search is restricted (library_search.h).
#pragma once

#include "platform/handles_win32.h"

namespace quillon::window {

// Loads the common controls of the version the manifest asks for (6, with
// visual styles) and initialises them; held for as long as windows use them.
platform::unique_module load_common_controls();

}  // namespace quillon::window
