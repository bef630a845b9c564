// importanyfont with the typeface reader of this library (FreeType, in this process).
#include <font/anyfont.h>
#include <font/import.h>

namespace font {

AnyImport importanyfont(const std::string& path, const ImportOptions& options) {
    const TypefaceReader reader{static_cast<ImportResult (*)(const std::string&, const ImportOptions&)>(&importfont)};
    return importanyfont(path, options, reader);
}

AnyUnicodeImport importanyunicode(const std::string& path, const ImportOptions& options, char32_t first, char32_t last) {
    const TypefaceReader reader{nullptr, &importunicodefont};
    return importanyunicode(path, options, reader, first, last);
}

}  // namespace font
