// Making fonts from artwork: a text grid of glyphs, or a PNG glyph sheet of 16 x 16 cells.
//
// Text grid format (UTF-8 or ASCII, one directive a line; '#' in the first column starts a
// comment line, blank lines are skipped):
//   name TEXT            author TEXT
//   cell W H             cell size in pixels (required, before any glyph; 1..1024 each)
//   charh N  maxw N  base N  top N  hspacing N  vspacing N      metrics (charh and maxw
//                        default to the cell size, base to charh, the rest to 0)
//   width CODE N         advance width of CODE, overriding the measured one
//   glyph CODE           followed by exactly H rows of W characters: 'X' or '#' an opaque
//                        white pixel, '.' a transparent one
// CODE is a single character standing for itself, or a decimal or 0x-hexadecimal number
// 0..255. Codes without a glyph stay empty (fully transparent).
//
// Advance widths not given are measured: one past the rightmost column holding a pixel
// that is not fully transparent; an empty glyph measures 0, except the space (32), which
// gets half the cell width (at least 1) so that it still advances.
//
// Errors raise io::RuntimeError with a message naming the line and what is wrong.
//
// Limits: a built font must read back and measure sensibly, so both builders refuse (see
// checkreadable) cells whose 16 x 16 sheet exceeds kMaxGlyphSheetPixels (font/font.h;
// cells of at most 16,384 pixels), metrics beyond kMaxMetric, and a vspacing outside
// -charh..charh (a text's measured height would be negative).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <font/font.h>
#include <platform/pixmap.h>

namespace font {

// Largest metric, spacing or advance width a built font may hold (in magnitude).
inline constexpr int kMaxMetric = 65535;

// Raises RuntimeError naming the field unless the font would read back and never measure a
// text negative: 0 <= charh <= kMaxMetric, -charh <= vspacing <= charh, |hspacing| and |maxw|
// at most kMaxMetric, widths 0..kMaxMetric, glyph sheet within kMaxGlyphSheetPixels.
void checkreadable(const Font& font);

// Builds a font from the text grid format above.
FontPtr buildfromgrid(std::string_view source);
// --- tilesets: PNG sheets in other grids and without alpha ---
// How a sheet's cells are laid out and what its pixels mean. Cells run row by row, cell i
// holding code first + i; the cell is (sheet width div columns) x (sheet height div rows).
// Pixels: as they are (the default); with `key`, a pixel of that RGB colour is transparent and
// every other one opaque in its own colour; with `greyalpha`, every pixel is white with the
// alpha (R + G + B) div 3 (white-on-black sheets without alpha).
// Limits: columns and rows 1..256, first + columns x rows at most 256, every cell at least
// 1 x 1 pixels and the font's 16 x 16 sheet within kMaxGlyphSheetPixels.
struct SheetLayout {
    int columns = 16, rows = 16;
    int first = 0;
    std::optional<std::uint32_t> key;  // 0xRRGGBB
    bool greyalpha = false;
};
// "codes": 16 x 16 cells from code 0; "ascii": 16 x 6 cells from code 32 (32-127 row by row).
// Raises io::RuntimeError "unknown sheet layout "X" (codes or ascii)".
SheetLayout namedsheetlayout(std::string_view name);
// "COLUMNSxROWS", each 1..256. Raises io::RuntimeError "expected COLUMNSxROWS ... not "X"".
std::pair<int, int> parsegrid(std::string_view text);
// Builds a font from a sheet laid out as `layout` says; codes with no cell stay empty.
// Raises io::RuntimeError naming what does not fit.
FontPtr buildfromsheet(const platform::Pixmap& sheet, const SheetLayout& layout);

// Builds a font from a glyph sheet 16 cells wide and high (cell = width div 16 x height div 16;
// at least 16 x 16 pixels): charh and maxw the cell size, base charh, top 0, no spacing,
// widths measured.
FontPtr buildfromsheet(const platform::Pixmap& sheet);
// The measured advance width of cell `code` of the font's image (see above).
int measurewidth(const Font& font, int code);

}  // namespace font
