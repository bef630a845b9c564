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
#include <string_view>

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
// Builds a font from a glyph sheet 16 cells wide and high (cell = width div 16 x height div 16;
// at least 16 x 16 pixels): charh and maxw the cell size, base charh, top 0, no spacing,
// widths measured.
FontPtr buildfromsheet(const platform::Pixmap& sheet);
// The measured advance width of cell `code` of the font's image (see above).
int measurewidth(const Font& font, int code);

}  // namespace font
