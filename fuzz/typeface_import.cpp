// Typeface import on arbitrary bytes: FreeType parses them as TrueType, OpenType, BDF, PCF or
// FNT; the import must either give a font or raise the system's runtime error, never crash,
// leak, exceed the cell or time budget, or give spacings the rest refuses. The size comes from the first byte so small and large
// rasterisations are both tried; a font that imports is measured and drawn.
#include <font/import.h>
#include <io/error.h>
#include <platform/pixmap.h>

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    font::ImportOptions options;
    options.size = 1 + data[0] % 48;
    options.render = (data[0] & 0x80) ? font::ImportOptions::Render::mono : font::ImportOptions::Render::antialias;
    font::ImportResult r;
    try {
        r = font::importfont(std::span<const std::uint8_t>(data + 1, size - 1), "fuzz input", options);
    } catch (const io::RuntimeError&) {
        return 0;
    }
    // What an import gives must keep to the cell budget, so every font command reads it back.
    if (!r.font || r.font->maxw > font::kImportMaxCellSide || r.font->charh > font::kImportMaxCellSide ||
        std::int64_t{r.font->maxw} * r.font->charh > font::kImportMaxCellPixels ||
        r.font->vspacing < -r.font->charh || r.font->vspacing > r.font->charh)
        __builtin_trap();
    platform::Pixmap target(32, 24);
    font::drawlayout(*r.font, font::layouttext(*r.font, u"Fuzz \u00e9\u00ff!"), 1, 1, target, pixel::Blend{});
    return 0;
}
