// Where the program takes its DLLs from. Users run it from their downloads
// folder, where a web page can leave a DLL of any name beside it, and often
// elevated; Windows looks in the exe's own folder first for any DLL that is
// not one of its KnownDLLs.
//
// Before the program's first line runs, the loader has mapped only the exe's
// imports (kernel32, user32, gdi32, ole32, oleaut32, shlwapi, msvcrt: all
// KnownDLLs) and the DLLs those import, which Windows takes from System32
// with them. None of the functions the exe imports is one that its DLL
// forwards into a DLL outside the KnownDLLs: such a forwarder would be
// resolved while the imports are bound, from the exe's folder first (advapi32
// forwards RtlGenRandom to cryptbase from Windows 7 on), so those are looked
// up after the restriction instead. An image test keeps both true.
//
// The program's first line (process_start.cpp, a static constructor that runs
// before any other) restricts the search. Everything loaded after it comes
// from System32: the generator of the stack guard, the common controls of the
// manifest's version with uxtheme, and the picture decoders.
#pragma once

namespace quillon::window {

// Takes the exe's folder and the current folder out of the DLL search for
// the rest of the process's life. Where Windows lacks SetDefaultDllDirectories
// (XP, and Vista and 7 without KB2533623) only the current folder goes.
// Safe to run before the stack guard is chosen: it keeps nothing on the
// stack that the guard protects across the change.
void restrict_library_search();

}  // namespace quillon::window
