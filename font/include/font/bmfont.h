// Export to game engines: the text variant of the BMFont format, a ".fnt" description and one
// PNG page, the de-facto bitmap-font format of engines and UI libraries.
//
// Mapping of the font's metrics (BmfontOptions below):
//   info face      the font's name (UTF-8; a double quote becomes a single quote, a control
//                  character a space: the text format has no escapes)
//   info size      the pixel size (em height) the font was made at, BmfontOptions::size; a
//                  font that does not say (an .ift records no pixel size) gives charh
//   info unicode=1 char ids are Unicode characters: the character the code page
//                  (BmfontOptions::encoding, latin1 unless another is named) gives each code;
//                  a code the page leaves unassigned is left out, and when the page gives one
//                  character two codes only the lower is written (an id is written once)
//   info spacing   the transparent pixels between neighbouring cells of the page,
//                  BmfontOptions::spacing (0 to kBmfontMaxSpacing) both ways; padding 0
//   common lineHeight  charh + vspacing (the line pitch), at least 1
//   common base        base, the baseline row from the top of a line; charh when base lies
//                      outside 0..charh
//   common scaleW/H    the page size: 16 x 16 cells with the spacing between them
//   char           one line for every code 0..255 whose cell has pixels or whose advance is
//                  not 0. x, y, width, height: the smallest rectangle of the page holding the
//                  cell's inked pixels (alpha not 0) within the part layout draws (maxw
//                  columns, charh rows); an empty glyph has width and height 0 at its cell's
//                  corner. xoffset, yoffset: that rectangle's corner in the cell, i.e. from
//                  the pen and the top of the line. xadvance: charw + hspacing. page 0,
//                  chnl 15 (the glyphs use all four channels).
//   kernings       BmfontOptions::kerning (a typeface's kern pairs, font/import.h), each pair
//                  of codes written with the ids of their characters; pairs of a code the
//                  char lines leave out are dropped
// The page is the glyph sheet as an RGBA PNG (cells spaced apart when asked); the .fnt names
// it by file name only.
//
// A UnicodeFont (font/unicodefont.h) is exported as one .fnt and one PNG page per font page:
// OUT_0.png, OUT_1.png, ... (page id N is the font's page N, each drawn as above), with the
// same mapping but for:
//   info face/size   the font's UTF-8 name; size as above, charh the font's own line height
//   common lineHeight the font's charh + vspacing, at least 1
//   common base      page 0's base, charh when it lies outside 0..charh (the type keeps none)
//   common scaleW/H  the largest page's size: every page is padded to it with transparent
//                    pixels (the format has one page size), so a font of 8- and 16-wide pages
//                    gives pages of one size
//   char             one line for every code point of the map, aliases included (several ids
//                    may share one rectangle), written whether or not its glyph has ink or
//                    advance (the map names it); page the glyph's page; xadvance the page's
//                    charw of the code + the font's hspacing
//   not written      the notdef glyph (the text format has no place for it), the further
//                    listings (each code point already has its char line) and kerning (the
//                    type carries none)
// Budgets: pages and ids are bounded by the UnicodeFont's own (kUnicodeMaxPages pages,
// kUnicodeMaxEntries ids, UnicodeFont::check() runs first); the padded pages together are at
// most kBmfontMaxPagePixels, checked before any page is drawn, and one page's picture is held
// at a time. Pages of an earlier export with more pages (OUT_7.png when this one writes 0..3)
// are left as they were: the new .fnt does not name them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <font/codepage.h>
#include <font/font.h>
#include <font/import.h>
#include <font/unicodefont.h>

namespace font {

inline constexpr int kBmfontMaxSpacing = 64;
// The padded pages of a UnicodeFont's export together, in pixels.
inline constexpr std::int64_t kBmfontMaxPagePixels = std::int64_t{1} << 28;

struct BmfontOptions {
    std::string encoding = kDefaultEncoding;  // the code page of the font's codes
    std::optional<int> size;                  // info size; none: charh
    int spacing = 0;                          // pixels between cells of the page, 0..kBmfontMaxSpacing
    std::vector<KerningPair> kerning;         // pairs of codes
};

// The two files of an export, made in memory.
struct BmfontFiles {
    std::string fnt;                 // the .fnt text
    std::vector<std::uint8_t> page;  // the PNG page
};

// Builds the files for `font`, the .fnt naming its page `pagefile`.
// Raises io::RuntimeError("Font has no glyph image") for a font without one, for a
// `pagefile` that is empty or holds a double quote or control byte (the format cannot quote
// them), for a spacing outside 0..kBmfontMaxSpacing, a size below 1, and the code page's
// own errors.
BmfontFiles makebmfont(const Font& font, const std::string& pagefile, const BmfontOptions& options = {});

// The paths an export to `out` writes: out.fnt and out_0.png (a trailing ".fnt" on `out`
// is dropped first). Raises io::RuntimeError when `out` names no file ("", ".fnt",
// "dir/", "dir/.fnt").
struct BmfontPaths {
    std::string fnt, page, pagefile;  // pagefile: the page's file name, as the .fnt cites it
};
BmfontPaths bmfontpaths(const std::string& out);

// Writes both files all or nothing (io::writefiles): when either cannot be written,
// what was there is put back and nothing new is left; SIGINT, SIGTERM or SIGHUP during the
// write leave both old files or both new ones. Raises io::RuntimeError naming
// the file that failed.
BmfontPaths exportbmfont(const Font& font, const std::string& out, const BmfontOptions& options = {});

// --- a UnicodeFont: one page per font page ---
struct UnicodeBmfontOptions {
    std::optional<int> size;  // info size; none: the font's charh
    int spacing = 0;          // pixels between cells of each page, 0..kBmfontMaxSpacing
};

struct UnicodeBmfontFiles {
    std::string fnt;
    std::vector<std::vector<std::uint8_t>> pages;  // PNG page N for the font's page N
};

// Builds the files for `font`, the .fnt naming page N `pagefiles[N]` (one name per font page).
// Raises io::RuntimeError for what UnicodeFont::check() refuses, a page name count other than
// the font's page count, the page names, spacing and size makebmfont refuses for a Font, and
// pages past kBmfontMaxPagePixels.
UnicodeBmfontFiles makebmfont(const UnicodeFont& font, const std::vector<std::string>& pagefiles,
                              const UnicodeBmfontOptions& options = {});

// The paths an export of `pages` pages to `out` writes: out.fnt and out_0.png .. out_N.png
// (as bmfontpaths(out) names them, and with its errors).
struct BmfontPageSet {
    std::string fnt;
    std::vector<std::string> pages, pagefiles;  // pagefiles: as the .fnt cites them
};
BmfontPageSet bmfontpaths(const std::string& out, std::size_t pages);

// Writes the .fnt and every page all or nothing (io::writefiles), as exportbmfont for a Font.
BmfontPageSet exportbmfont(const UnicodeFont& font, const std::string& out, const UnicodeBmfontOptions& options = {});

}  // namespace font
