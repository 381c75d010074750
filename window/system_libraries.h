// Where the program takes its DLLs from. Users run it from their downloads
// folder, where a web page can leave a DLL of any name beside it, and often
// elevated; Windows looks in the exe's own folder first for any DLL that is
// not one of its KnownDLLs. So the exe imports only KnownDLLs, restricts the
// search to System32 before anything else is loaded, and loads the common
// controls (not a KnownDLL, and they load uxtheme) only after that.
#pragma once

#include "platform/handles_win32.h"

namespace quillon::window {

// Takes the exe's folder and the current folder out of the DLL search for
// the rest of the process's life. Where Windows lacks SetDefaultDllDirectories
// (XP, and Vista and 7 without KB2533623) only the current folder goes.
void restrict_library_search();

// Loads the common controls of the version the manifest asks for (6, with
// visual styles) and initialises them; held for as long as windows use them.
platform::unique_module load_common_controls();

}  // namespace quillon::window
