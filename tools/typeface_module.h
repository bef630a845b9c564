// The contract between the program and its typeface module (libtessavo_typeface.so), which
// holds the font_import library's code (FreeType's rasteriser) so that no other command loads
// FreeType. The program loads the module the first time a typeface is imported
// (typeface_loader.cpp) and asks it for its functions; both sides are built from this tree with
// the same compiler, and the version number guards against a stale module.
#pragma once
#include <font/anyfont.h>
#include <font/import.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools::typeface {

inline constexpr int kModuleVersion = 5;
inline constexpr const char* kModuleFile = "libtessavo_typeface.so";
inline constexpr const char* kEntrySymbol = "tessavo_typeface_functions";

// font/import.h's functions that need FreeType, as the module carries them (fontname needs
// none: the program carries it itself).
struct Functions {
    font::ImportResult (*importfile)(const std::string& path, const font::ImportOptions& options);
    font::ImportResult (*importbytes)(std::span<const std::uint8_t> bytes, const std::string& name,
                                      const font::ImportOptions& options);
    std::vector<int> (*strikes)(const std::string& path);
};

// The module's entry: its functions, or nullptr when `version` is not the one it was built for.
using EntryFunction = const Functions* (*)(int version);

// The reader the program gives font::importanyfont: the module's importfile, loading the module
// on its first call (typeface_loader.cpp).
font::TypefaceReader reader();

}  // namespace tools::typeface
