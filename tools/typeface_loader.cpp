// font/import.h's functions in the program: they load the typeface module (and with it
// FreeType) the first time one is called, so every other command starts without FreeType.
// Linked into the program in place of the font library's own import code, which the module
// carries; the program's start-up figure depends on it.
#include <font/import.h>
#include <io/error.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "typeface_module.h"

#ifndef TESSAVO_MODULE_DIR
#define TESSAVO_MODULE_DIR "."
#endif

namespace {

using namespace tools::typeface;

// Where the module may be: beside the program (the build tree), then the installed module
// folder, named relative to the program's folder so an installed tree can be moved.
std::vector<std::filesystem::path> candidates() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::path(".") : exe.parent_path();
    return {dir / kModuleFile, (dir / TESSAVO_MODULE_DIR / kModuleFile).lexically_normal()};
}

const Functions& module() {
    static const Functions* functions = nullptr;
    if (functions) return *functions;
    std::string why;
    for (const auto& path : candidates()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            why += (why.empty() ? "" : "; ") + path.string() + ": not found";
            continue;
        }
        // The module stays loaded for the rest of the program.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            throw io::RuntimeError("cannot load the typeface module " + path.string() + " (" +
                                         (error ? error : "unknown reason") + ")");
        }
        auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, kEntrySymbol));
        functions = entry ? entry(kModuleVersion) : nullptr;
        if (!functions) throw io::RuntimeError(path.string() + " is not this program's typeface module");
        return *functions;
    }
    throw io::RuntimeError("cannot find the typeface module (" + why + ")");
}

}  // namespace

namespace font {

ImportResult importfont(const std::string& path, const ImportOptions& options) {
    return module().importfile(path, options);
}

ImportResult importfont(std::span<const std::uint8_t> bytes, const std::string& name, const ImportOptions& options) {
    return module().importbytes(bytes, name, options);
}

std::vector<int> typefacestrikes(const std::string& path) { return module().strikes(path); }

}  // namespace font
