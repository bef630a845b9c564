// Console fonts: the Linux console's PSF (versions 1 and 2, with or without a Unicode table,
// plain or gzip-compressed as Debian ships them) and GNU Unifont's .hex, read into a Font of
// 256 codes under a code page (font/codepage.h); a Font written as PSF2 with a Unicode table.
//
// Formats (facts of the formats, all integers little-endian):
//   PSF1  36 04, mode byte (1: 512 glyphs, else 256; 2 or 4: a Unicode table follows), the
//         glyph height; glyphs 8 pixels wide, one byte a row. Its table: for each glyph
//         16-bit characters, FFFE starting a sequence, FFFF ending the glyph's entry.
//   PSF2  72 B5 4A 86, version 0, header size, flags (1: a Unicode table follows), glyph
//         count, bytes a glyph, height, width; rows of (width + 7) / 8 bytes, the leftmost
//         pixel in the high bit. Its table: for each glyph UTF-8 characters, FE starting a
//         sequence, FF ending the glyph's entry.
//   .hex  one glyph a line: "CODEPOINT:BITS", 4 to 6 hex digits for the code point, 32 hex
//         digits (8 x 16 pixels) or 64 (16 x 16), rows top to bottom; '#' lines are comments.
// Sequences (several characters drawn as one glyph) choose no code: a code holds one character.
//
// Which glyph each code shows: the character the code page gives the code (CodePage), and
// the glyph the font gives that character: through the Unicode table (PSF), or the code
// point (.hex). A PSF without a table is taken as it stands: glyph i is code i, whatever
// page is named (a 512-glyph font keeps its first 256). A code whose character the font
// lacks shows the notdef glyph: the glyph of U+FFFD, else of '?', when the font has either;
// else it stays empty (width 0). Both kinds are listed in the result.
//
// The Font: cells of the font's glyph size (for .hex: 16 high, and 16 wide when any chosen
// glyph is, else 8), opaque white pixels on transparency, every drawn code as wide as its
// glyph (PSF: the cell width; .hex: 8 or 16), charh and maxw the cell's height and width,
// base = charh (the formats carry no baseline), top 0, no spacing, the name the file's name
// without folder and endings (".psf.gz", ".psfu", ".hex"), author "unknown".
//
// Budgets, each checked before the memory it guards is taken:
//   file          at most kConsoleMaxFileBytes (64 MiB) as stored, and, gzip-compressed,
//                 at most kConsoleMaxFileBytes when inflated: a gzip bomb stops there
//   glyphs        a PSF at most kConsoleMaxGlyphs (131,072), its byte size computed in
//                 64 bits against the file's own length (a count that lies is refused)
//   cell          width and height 1..kImportMaxCellSide (1024) and at most
//                 kImportMaxCellPixels (16,384) pixels, the same cell budget as typeface import
//   Unicode table at most kConsoleMaxTableEntries (1,048,576) characters; a table running
//                 past the end of the file is refused
//   .hex          lines of at most 1,024 bytes, code points at most U+10FFFF
// Every failure raises io::RuntimeError naming the file and what is wrong.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <font/codepage.h>
#include <font/font.h>
#include <font/unicodefont.h>

namespace font {

// --- budgets ---
inline constexpr std::size_t kConsoleMaxFileBytes = std::size_t{64} << 20;
inline constexpr int kConsoleMaxGlyphs = 1 << 17;
inline constexpr std::size_t kConsoleMaxTableEntries = std::size_t{1} << 20;
inline constexpr std::size_t kHexMaxLine = 1024;

// --- gzip ---
// True when `bytes` start with the gzip magic (1F 8B).
bool isgzip(std::span<const std::uint8_t> bytes);
// Inflates gzip data (every member of a multi-member file); raises naming `name` when it is
// corrupt, cut short, or would inflate to more than `limit` bytes (stopping there).
std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> bytes, const std::string& name,
                                 std::size_t limit = kConsoleMaxFileBytes);

// --- the glyphs of a console font as stored ---
struct ConsoleGlyphs {
    int version = 0;                          // 1 or 2 (PSF); 0 for .hex
    int width = 0, height = 0;                // PSF: every glyph's size
    int count = 0;                            // glyphs stored
    bool hastable = false;                    // a Unicode table was present
    std::vector<std::uint8_t> bits;           // count glyphs of height rows of (width + 7) / 8 bytes
    std::vector<std::vector<char32_t>> chars; // per glyph: the single characters the table gives it
    std::size_t rowbytes() const { return static_cast<std::size_t>((width + 7) / 8); }
    std::size_t glyphbytes() const { return rowbytes() * static_cast<std::size_t>(height); }
};

// Reads a PSF1 or PSF2 font (gzip-compressed or not) from its bytes; `name` stands for the
// file in messages.
ConsoleGlyphs readpsf(std::span<const std::uint8_t> bytes, const std::string& name);
// True when `bytes` (inflated when gzip) start like a PSF1 or PSF2 font.
bool ispsf(std::span<const std::uint8_t> bytes);

// --- into a Font ---
struct ConsoleImport {
    FontPtr font;
    std::vector<int> notdef;  // codes whose character the font lacks, showing its notdef glyph
    std::vector<int> empty;   // codes left empty (no character, or no notdef glyph)
    int glyphs = 0;           // glyphs the file holds
    int width = 0, height = 0;
    bool hastable = false;
    int version = 0;
};

// The Font of a PSF's glyphs under `page`, named `name`.
ConsoleImport consolefont(const ConsoleGlyphs& glyphs, const CodePage& page, const std::string& name);
// Reads the PSF file at `path` (at most kConsoleMaxFileBytes) into a Font under `page`.
ConsoleImport importpsf(const std::string& path, const CodePage& page);
// Reads a .hex font (gzip-compressed or not) under `page`: only the glyphs of the page's
// characters (and the notdef's) are kept.
ConsoleImport importhex(std::span<const std::uint8_t> bytes, const std::string& name, const CodePage& page);
ConsoleImport importhex(const std::string& path, const CodePage& page);
// The font's name from a path: the file name without its folder and without ".gz", ".psf",
// ".psfu" or ".hex" endings.
std::u16string consolefontname(const std::string& path);

// --- PSF2 out ---
// The font's 256 glyphs as PSF2: glyphs of min(maxw, cell width) x min(charh, cell height)
// pixels (a pixel is set where its alpha is at least 128, as drawing does), and a Unicode
// table giving each code the character `page` gives it (nothing for an unassigned code).
// Raises io::RuntimeError for a font without glyphs or whose drawn size is 0.
std::vector<std::uint8_t> writepsf2(const Font& font, const CodePage& page);

// --- every glyph and every character: into a UnicodeFont ---
// Glyph i of a PSF goes to page i / 256 at code i % 256, so the pages keep the file's order;
// each character of the Unicode table maps to its glyph (a character the table gives two
// glyphs draws with the first, the second kept in `further`), so a glyph keeps all its aliases. Without a table glyph i < 256
// stands for the character `page` gives code i, and later glyphs are kept unmapped. A .hex
// file's glyphs fill pages in the order of their code points, 256 to a page; a page's cells
// are 16 wide when one of its glyphs is, else 8, each glyph advancing by its own width.
// Notdef: the glyph of U+FFFD, else of '?', when the font has either. The font's metrics
// are the cell's: charh its height, no spacing; name as consolefontname gives it.
// Budgets as above, and the Unicode font's (font/unicodefont.h): at most kUnicodeMaxEntries
// glyphs, and their pages' glyph sheets (256 cells each; a .hex page counted 16 x 16) at most
// kUnicodeMaxSheetPixels, checked before any page is made.
struct ConsoleUnicode {
    UnicodeFont font;
    int glyphs = 0;           // glyphs the file holds
    int width = 0, height = 0;
    bool hastable = false;
    int version = 0;          // 1 or 2 (PSF), 0 (.hex)
};
ConsoleUnicode consoleunicode(const ConsoleGlyphs& glyphs, const CodePage& page, const std::string& name);
ConsoleUnicode importpsfunicode(const std::string& path, const CodePage& page);
ConsoleUnicode importhexunicode(std::span<const std::uint8_t> bytes, const std::string& name);
ConsoleUnicode importhexunicode(const std::string& path);

// A UnicodeFont as PSF2 with its whole Unicode table: glyph 256 * page + code for each glyph
// of each page (trailing glyphs of the last page that are empty and unmapped left out), every
// character of the map and of the further listings in its glyph's entry (in code point order). Glyphs are min(maxw, cell width) x
// min(charh, cell height) of the first page, every page drawn at that size (a pixel set
// where its alpha is at least 128). Raises io::RuntimeError for a font without pages or a
// glyph of no pixels, and when the glyphs would pass kConsoleMaxGlyphs.
std::vector<std::uint8_t> writepsf2(const UnicodeFont& font);

}  // namespace font
