// Where the window module (libtessavo_window.so) is found when the first window opens.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The environment variable that names the window module's file, overriding every other place.
inline constexpr const char* kWindowModuleVariable = "TESSAVO_WINDOW_MODULE";

// The places looked at, in order: the file TESSAVO_WINDOW_MODULE names when it is set (and
// then only that); beside the running executable (the build tree, a bundle); the installed
// module folder relative to the executable (PREFIX/bin/../lib/tessavo, so an installed tree
// works wherever it was moved); the module folder of the prefix the libraries were built for.
std::vector<std::string> windowmoduleplaces();

// The first of those places that holds a file; raises WindowError listing every place looked
// at when none does.
std::string findwindowmodule();

}  // namespace platform
