// libstdc++'s default terminate handler prints the pending exception's
// demangled type, which drags the whole C++ demangler (about a third of the
// exe) in. A GUI program has nowhere to print it: end the process quietly,
// as the handler does after printing.
#include <cstdlib>

namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
