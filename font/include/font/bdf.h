// BDF out: a font's codes as a BDF 2.1 file (Glyph Bitmap Distribution Format), the text
// format that bitmap-font editors, X (through bdftopcf) and Debian's bdf2psf read.
//
// Mapping (the font's 256 codes under a code page, font/codepage.h):
//   chars          one for every code whose cell has ink or whose advance is not 0 and to
//                  which the page gives a character (the lowest code when it gives one
//                  character twice): STARTCHAR "uniXXXX", ENCODING the character (Unicode),
//                  DWIDTH charw + hspacing (at least 0), SWIDTH DWIDTH x 1000 / PIXEL_SIZE,
//                  BBX the smallest box holding the glyph's set pixels within the part layout
//                  draws (maxw columns, charh rows), 1 x 1 and blank for a glyph without ink,
//                  its x offset from the pen (the cell's left edge, where layout starts it)
//                  and its y offset from the baseline; a pixel is set where its alpha is at
//                  least 128, as drawing and PSF export have it
//   baseline       base, held to 0..charh (the drawn rows)
//   FONTBOUNDINGBOX  the union of the chars' boxes
//   properties     FAMILY_NAME the font's name; FOUNDRY "tessavo"; PIXEL_SIZE
//                  charh; POINT_SIZE charh x 10; RESOLUTION_X/Y 75; FONT_ASCENT base;
//                  FONT_DESCENT charh - base; SPACING "C" when every char advances alike, else
//                  "P"; AVERAGE_WIDTH in tenths of a pixel; CHARSET_REGISTRY "ISO10646",
//                  CHARSET_ENCODING "1"; DEFAULT_CHAR the character of code 0 when it is
//                  written (imports give code 0 the notdef glyph); the name, in FAMILY_NAME
//                  and the XLFD FONT name, with quotes and control characters made spaces,
//                  and '-' (the XLFD separator) a space in the FONT line
// vspacing has no place in BDF and is not carried; alpha below 128 is dropped (BDF here is
// one bit a pixel).
//
// Budget: the result is at most 256 chars of at most kImportMaxCellPixels pixels, so its size
// is bounded by the font's own budget (a few MiB at most).
#pragma once
#include <string>

#include <font/codepage.h>
#include <font/font.h>
#include <font/unicodefont.h>

namespace font {

// The BDF text of `font` under `page`. Raises io::RuntimeError for a font without glyphs or
// whose drawn size (maxw x charh within the cells) is 0.
std::string writebdf(const Font& font, const CodePage& page);
// The BDF text of a Unicode font: one char for every character of its map (aliases each a
// char of their own with their glyph's bitmap; further listings, which name a character
// already written, are not), in order of character, drawn from the glyph's page as above;
// PIXEL_SIZE the font's line height, the baseline the first page's base; DEFAULT_CHAR the
// first character whose glyph is the notdef, when there is one. Raises io::RuntimeError for a
// font without pages or glyphs to write.
std::string writebdf(const UnicodeFont& font);

}  // namespace font
