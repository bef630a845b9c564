// The typeface module's one exported symbol: the font_import library's functions, whose code
// this module carries, for the program to call through typeface_module.h.
#include "../typeface_module.h"

extern "C" __attribute__((visibility("default"))) const tools::typeface::Functions* tessavo_typeface_functions(
    int version) {
    using namespace tools::typeface;
    static const Functions functions{
        static_cast<font::ImportResult (*)(const std::string&, const font::ImportOptions&)>(&font::importfont),
        static_cast<font::ImportResult (*)(std::span<const std::uint8_t>, const std::string&,
                                           const font::ImportOptions&)>(&font::importfont),
        &font::typefacestrikes,
    };
    return version == kModuleVersion ? &functions : nullptr;
}
