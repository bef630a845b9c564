// The program's private modules: shared objects it loads at run time so that only the
// commands that need them pay for what they bring (the window module with SDL, the typeface
// module with FreeType). One loader finds and opens them all, in the same places:
//   1. the file the module's environment variable names, when it has one and it is set
//      (then nowhere else);
//   2. beside the running executable (the build tree, a bundle);
//   3. the private-module folder relative to the executable (PREFIX/bin/../lib/tessavo, so
//      an installed tree works wherever it was moved);
//   4. the private-module folder of the prefix the libraries were built for.
// The private-module folder is computed once, by the build (TESSAVO_MODULEDIR).
// A module, once loaded, stays loaded for the rest of the program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <io/error.h>

namespace platform {

struct ModuleWanted {
    std::string_view file;           // "libtessavo_window.so"
    std::string_view what;           // "window module", as messages name it
    const char* variable = nullptr;  // the environment variable naming its file, or none
};

// A module that cannot be found, opened or is not the one asked for. what() names it and the
// places looked at or the reason, e.g. "the window module libtessavo_window.so is in none of
// A, B, C (TESSAVO_WINDOW_MODULE names it elsewhere)".
class ModuleError : public io::RuntimeError {
public:
    explicit ModuleError(const std::string& message) : io::RuntimeError(message) {}
};

// The places looked at for `wanted`, in order (above).
std::vector<std::string> moduleplaces(const ModuleWanted& wanted);
// Loads the module from the first place that holds its file (once for the program's life)
// and returns the address of `symbol` in it. Raises ModuleError.
void* loadmodule(const ModuleWanted& wanted, const char* symbol);

}  // namespace platform
