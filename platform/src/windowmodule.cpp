/*
 * Builds an ordered list of candidate paths for the window module and returns the first that
 * exists. The search only tests the file system and loads nothing; if every candidate fails, the
 * paths tried go into the WindowError.
 */
#include "windowmodule.h"

#include <platform/display.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "backend.h"

namespace platform {

std::vector<std::string> windowmoduleplaces() {
    const char* chosen = std::getenv(kWindowModuleVariable);
    // An empty variable counts as unset, so the search goes on to the usual places.
    if (chosen && *chosen) return {chosen};
    std::vector<std::string> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        const std::filesystem::path folder = exe.parent_path();
        places.push_back((folder / window::kModuleFile).string());
        // Normalising folds the ".." by text alone, so /opt/t/bin/../lib becomes /opt/t/lib and
        // can match the installed path in the duplicate check below.
        places.push_back((folder / TESSAVO_MODULE_FROM_BINDIR / window::kModuleFile).lexically_normal().string());
    } else {
        places.push_back((std::filesystem::path(".") / window::kModuleFile).string());
    }
    const std::string installed = (std::filesystem::path(TESSAVO_MODULE_INSTALLDIR) / window::kModuleFile).string();
    bool seen = false;
    for (const auto& p : places) seen = seen || p == installed;
    if (!seen) places.push_back(installed);
    return places;
}

std::string findwindowmodule() {
    const std::vector<std::string> places = windowmoduleplaces();
    std::string tried;
    for (const auto& p : places) {
        std::error_code ec;
        // With the error code passed, a path that cannot be examined counts as absent instead of
        // throwing, and the search moves on.
        if (std::filesystem::exists(p, ec)) return p;
        tried += (tried.empty() ? "" : ", ") + p;
    }
    const char* chosen = std::getenv(kWindowModuleVariable);
    // A set variable makes the list exactly one entry long, so front() is the path it named.
    if (chosen && *chosen)
        throw WindowError("cannot open a window: the window module " + places.front() + " named by " +
                          kWindowModuleVariable + " does not exist");
    throw WindowError("cannot open a window: the window module " + std::string(window::kModuleFile) +
                      " is in none of " + tried + " (" + kWindowModuleVariable + " names it elsewhere)");
}

}  // namespace platform
