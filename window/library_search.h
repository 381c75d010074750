// Where the program takes its DLLs from. Users run it from their downloads
// folder, where a web page can leave a DLL of any name beside it, and often
// elevated; Windows looks in the exe's own folder first for any DLL that is
// not one of its KnownDLLs.
//
// Before the program's first line runs, the loader has mapped only the exe's
// imports (kernel32, user32, gdi32, ole32, oleaut32, shlwapi, msvcrt: all
// KnownDLLs) and the DLLs those import, which Windows takes from System32
// with them.
//
// Forwarders. A KnownDLL may export a function only as a forwarder into
// another DLL; resolving one loads that DLL, unless it is loaded already, by
// the search in force. Forwarders into ntdll, kernelbase, combase or
// gdi32full are harmless: each is loaded from System32 with the KnownDLL that
// forwards into it. A forwarder out of the KnownDLLs is not: advapi32
// forwards RtlGenRandom (SystemFunction036) and its neighbours to cryptbase
// and cryptsp from Windows 7 on, and its Crypt* functions to cryptsp.
// Imported, such a function would be resolved while the imports are bound,
// before the program runs, from the exe's folder first. So none is imported
// (an image test holds every import to a table,
// tests/native/imported_functions.h), and the one the program needs is
// looked up after the restriction, or where there is none, only once its
// DLL is loaded by its full System32 path (stack_guard.cpp). A delay-loaded
// DLL would be loaded the same way when first called: there is none.
//
// The program's first line (process_start.cpp, a static constructor that runs
// before any other) restricts the search. Everything loaded after it comes
// from System32: the generator of the stack guard, the common controls of the
// manifest's version with uxtheme, and the picture decoders.
#pragma once

namespace quillon::window {

// Takes the exe's folder and the current folder out of the DLL search for
// the rest of the process's life. True when the search is System32's alone;
// false where Windows lacks SetDefaultDllDirectories (XP, and Vista and 7
// without KB2533623) or refuses it, and only the current folder went: the
// exe's folder is still searched first there.
// Safe to run before the stack guard is chosen: it keeps nothing on the
// stack that the guard protects across the change.
bool restrict_library_search();

}  // namespace quillon::window
