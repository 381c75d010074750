// The delay-load detector's control: a program that calls one function of a
// DLL it delay-loads (delayed.def), linked as the release is linked.
extern "C" int delayed_function();

int main() { return delayed_function(); }
