// font/import.h's functions in the program: they load the typeface module (and with it
// FreeType) the first time one is called, so every other command starts without FreeType.
// Linked into the program in place of the font library's own import code, which the module
// carries; the program's start-up figure depends on it.
#include <font/import.h>
#include <io/error.h>

#include <string>

#include <platform/module.h>

#include "typeface_module.h"

namespace {

using namespace tools::typeface;

// The module's functions, loaded once, from the places every private module is looked for
// (platform/module.h).
const Functions& module() {
    static const Functions* functions = nullptr;
    if (functions) return *functions;
    const platform::ModuleWanted wanted{kModuleFile, "typeface module"};
    auto entry = reinterpret_cast<EntryFunction>(platform::loadmodule(wanted, kEntrySymbol));
    functions = entry(kModuleVersion);
    if (!functions) throw io::RuntimeError(std::string(kModuleFile) + " is not this program's typeface module (another version)");
    return *functions;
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

UnicodeImport importunicodefont(const std::string& path, const ImportOptions& options, char32_t first, char32_t last) {
    return module().importunicode(path, options, first, last);
}

}  // namespace font
