// The program's typeface reader: it loads the typeface module (and with it FreeType) the first
// time a typeface is imported, so every other command starts without FreeType.
#include "typeface_module.h"

#include <io/error.h>
#include <platform/module.h>

#include <string>

namespace tools::typeface {

namespace {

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

font::ImportResult importfile(const std::string& path, const font::ImportOptions& options) {
    return module().importfile(path, options);
}

}  // namespace

font::TypefaceReader reader() { return font::TypefaceReader{&importfile}; }

}  // namespace tools::typeface
