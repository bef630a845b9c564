// importanyfont with the typeface reader of this library (FreeType, in this process).
#include <font/anyfont.h>
#include <font/import.h>

namespace font {

AnyImport importanyfont(const std::string& path, const ImportOptions& options) {
    const TypefaceReader reader{static_cast<ImportResult (*)(const std::string&, const ImportOptions&)>(&importfont)};
    return importanyfont(path, options, reader);
}

}  // namespace font
