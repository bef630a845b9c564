// Making fonts from typefaces: TrueType, OpenType (CFF included), BDF, PCF and Windows FNT
// files rasterised with FreeType into a Font of 256 glyphs.
//
// The 256 glyphs are the code units 0-255 read as Latin-1 (U+0000-U+00FF). A code the
// typeface lacks gets the typeface's notdef glyph (its glyph 0; for BDF and PCF the
// DEFAULT_CHAR), or an empty cell with width 0 when that glyph has neither pixels nor an
// advance; the result lists those codes.
//
// Cells: every glyph is placed on one shared baseline, its pen at column `originx` of the
// cell (0 unless some glyph reaches left of its pen, then just enough to hold it). The cell
// height is the larger of the typeface's ascent + descent and what the glyphs reach, so
// every glyph, ascenders and descenders included, fits; the cell width holds every glyph's
// pixels and advance. Metrics:
//   charh     the cell height            maxw      the cell width
//   base      the baseline row           top       the row of the typeface's ascender line
//   charw     each advance in whole pixels (FreeType's 26.6 advance, rounded to nearest)
//   hspacing  0 (the advances already hold the typeface's spacing)
//   vspacing  the typeface's line gap: its line height less charh, at least 0
//   name      "FAMILY STYLE PXpx"        author    the designer, else the manufacturer or
//                                                  foundry named in the file, else "unknown"
// Explicit options replace hspacing, vspacing, name and author.
//
// Rendering: Render::antialias keeps FreeType's coverage as alpha over opaque white;
// Render::mono gives hard-edged glyphs (alpha 0 or 255). Bitmap typefaces (BDF, PCF, FNT)
// and the bitmap strikes of scalable ones are taken exactly as stored in both modes; a
// typeface with bitmap strikes only must be asked for one of its sizes.
//
// Limits, checked before anything is allocated for them: the file at most 64 MiB; a pixel
// size of 1..256; a cell of at most 256 x 256 pixels (so a glyph sheet of at most 4096 x 4096).
// Every failure raises platform::RuntimeError naming the file and the reason (FreeType's
// own error text where it gives one).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <font/font.h>

namespace font {

// --- what to import ---
struct ImportOptions {
    enum class Render { antialias, mono };
    int size = 0;                           // pixel size (the em height), 1..256
    Render render = Render::antialias;
    std::optional<int> hspacing, vspacing;  // the typeface's metrics when not given
    std::optional<std::u16string> name, author;
};

// --- limits ---
inline constexpr int kImportMinSize = 1, kImportMaxSize = 256;
inline constexpr int kImportMaxCell = 256;
inline constexpr std::uintmax_t kImportMaxFileBytes = 64u << 20;

// --- the result ---
struct ImportResult {
    FontPtr font;
    int originx = 0;             // column of the pen in every cell
    int baseline = 0;            // row of the baseline in every cell (= font->base)
    bool scalable = false;       // rasterised from outlines rather than taken from a strike
    std::vector<int> notdef;     // codes the typeface lacks that show its notdef glyph
    std::vector<int> empty;      // codes the typeface lacks that are left empty
};

// Rasterises the typeface in the file at `path` (face 0) as `options` say.
ImportResult importfont(const std::string& path, const ImportOptions& options);
// The same from a typeface held in memory (at most kImportMaxFileBytes); `name` stands for
// the file in error messages. Safe on untrusted bytes: a bad typeface raises, as above.
ImportResult importfont(std::span<const std::uint8_t> bytes, const std::string& name, const ImportOptions& options);

// The pixel sizes of the bitmap strikes in the file (empty for an outline-only typeface).
// Raises like importfont when the file cannot be read as a typeface.
std::vector<int> typefacestrikes(const std::string& path);

}  // namespace font
