// Making fonts from typefaces: TrueType, OpenType (CFF included), BDF, PCF and Windows FNT
// files, and the collections of them (.ttc, .otc, multi-font .fon), rasterised with FreeType
// into a Font of 256 glyphs.
//
// The 256 glyphs are the codes 0-255 of a code page (ImportOptions::encoding, font/codepage.h;
// Latin-1, U+0000-U+00FF, unless another is named): each code shows the typeface's glyph for
// the character the page gives it, and a code the page leaves unassigned counts as missing.
// A BDF or PCF whose charset (CHARSET_REGISTRY-CHARSET_ENCODING) is neither ISO10646 nor
// ISO8859-1 is read through the code page iconv has of that charset ("ISO8859-2", "KOI8-R",
// "MICROSOFT-CP1251" as "CP1251", ...): the character goes through it to the font's own code;
// a charset iconv has no single-byte page of ("JISX0208.1983-0", "misc-fontspecific", ...) is
// refused, naming it. Any other typeface whose character map is neither Unicode nor Latin-1
// is looked up by the code itself. Gzip-compressed files (.pcf.gz) are inflated first, within
// the file budget. A code the typeface lacks gets the typeface's notdef glyph: glyph 0 of
// outline and FNT typefaces; for BDF and PCF the glyph of the file's DEFAULT_CHAR property;
// a BDF without one, and a BDF or PCF whose DEFAULT_CHAR names a code it does not hold, get a
// drawn notdef instead: a hollow box one pixel thick, half the pixel size wide and 7/10 of it
// high, standing on the baseline. A PCF without the property takes the default character of
// its encoding table, and the drawn box when the table's default is a code it does not hold. When
// the typeface's notdef has neither pixels nor an advance the codes stay empty (width 0). The
// result lists both kinds of code.
//
// Collections: `face` picks a face by number (0 first). Without it the first face is taken,
// except that for bitmap-only files the first face holding the asked pixel size is. Errors
// about a missing face or size list every face the file holds with its sizes.
//
// Cells: every glyph is placed on one shared baseline, its pen at column `originx` of the
// cell (0 unless some glyph reaches left of its pen, then just enough to hold it). The cell
// height is the larger of the typeface's ascent + descent and what the glyphs reach, so
// every glyph, ascenders and descenders included, fits; the cell width holds every glyph's
// pixels and advance. Metrics:
//   charh     the cell height            maxw      the cell width
//   base      the baseline row           top       the row of the typeface's ascender line
//   charw     each advance in whole pixels (FreeType's 26.6 advance, rounded to nearest;
//             a negative advance counts as 0)
//   hspacing  0 (the advances already hold the typeface's spacing)
//   vspacing  the typeface's line gap: its line height less charh, at least 0
//   name      "FAMILY STYLE PXpx"        author    the designer, else the manufacturer or
//                                                  foundry named in the file, else "unknown"
// Explicit options replace hspacing, vspacing, name and author.
// Kerning: the pairs of the typeface's kern table (FreeType's FT_Get_Kerning; OpenType GPOS
// kerning is not read) between codes that show their own glyph, in whole pixels rounded to
// nearest, pairs of 0 left out; layout does not apply them, BMFont export carries them.
//
// Spacings follow the rule every font of the system keeps (see font/build.h checkreadable):
// vspacing within -charh..charh, so no text measures negative, and hspacing at least
// 1 - (the narrowest advance that is not 0), so every glyph that advances still moves the
// pen right, and at most kImportMaxHspacing. A vspacing taken from the typeface is held to
// the same rule; outside it the import is refused (give the spacing explicitly). A result
// that would draw nothing is refused too: no glyph with pixels, or no glyph that advances.
//
// Names are text stored as Latin-1 (see fontname): every character Latin-1 cannot hold
// (beyond U+00FF, and U+00FF itself, which the font file keeps as '?'), every control
// character (U+0000-U+001F, U+007F-U+009F) and every byte that is not UTF-8 becomes '?'.
// Strings taken from the typeface follow the same rule, so a font never stores control bytes.
//
// Rendering: Render::antialias keeps FreeType's coverage as alpha over opaque white;
// Render::mono gives hard-edged glyphs (alpha 0 or 255). Bitmap typefaces (BDF, PCF, FNT)
// and the bitmap strikes of scalable ones are taken exactly as stored in both modes; a
// typeface with bitmap strikes only must be asked for one of its sizes.
//
// Limits, each checked before the work or memory it guards:
//   file          at most kImportMaxFileBytes (64 MiB); a collection's first
//                 kImportMaxFaces faces are looked through
//   pixel size    kImportMinSize..kImportMaxSize (1..256)
//   cell          at most kImportMaxCellPixels (16,384) pixels and kImportMaxCellSide (1024)
//                 a side: the glyph sheet of 16 x 16 cells then stays within
//                 kMaxGlyphSheetPixels, so every font command reads the result back. The
//                 typeface's own line height is checked before any glyph is rasterised,
//                 each glyph's box before it is rasterised, and the cell as it grows.
//   one glyph     at most kImportMaxGlyphPoints outline points and kImportMaxGlyphContours
//                 contours; a TrueType composite glyph at most kImportMaxComponents outlines
//                 in all, nested at most kImportMaxComponentDepth deep (counted before the
//                 glyph is loaded)
//   time          ImportOptions::timebudget (kImportTimeBudget, 4 s) of the importing thread's
//                 processor time (so a loaded machine does not fail an import), checked
//                 between glyphs
// Every failure raises io::RuntimeError naming the file and the reason (FreeType's
// own error text where it gives one).
//
// Libraries: importfont and typefacestrikes are the font_import library's (CMake target
// font_import, pkg-config tessavo-font_import), which links FreeType; the options, limits and
// fontname are the font library's, which does not.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <font/font.h>

namespace font {

// --- limits ---
inline constexpr int kImportMinSize = 1, kImportMaxSize = 256;
inline constexpr int kImportMaxCellPixels = static_cast<int>(kMaxGlyphSheetPixels / 256);
inline constexpr int kImportMaxCellSide = 1024;
inline constexpr int kImportMaxHspacing = 1024;
inline constexpr std::uintmax_t kImportMaxFileBytes = 64u << 20;
inline constexpr int kImportMaxFaces = 256;
inline constexpr int kImportMaxGlyphPoints = 8192, kImportMaxGlyphContours = 2048;
inline constexpr int kImportMaxComponents = 64, kImportMaxComponentDepth = 8;
inline constexpr std::chrono::milliseconds kImportTimeBudget{4000};

// --- what to import ---
struct ImportOptions {
    enum class Render { antialias, mono };
    int size = 0;                           // pixel size (the em height), 1..256
    Render render = Render::antialias;
    std::optional<int> face;                // face number in a collection (see above)
    std::optional<int> hspacing, vspacing;  // the typeface's metrics when not given
    std::optional<std::u16string> name, author;  // stored through fontname's rule
    std::chrono::milliseconds timebudget = kImportTimeBudget;  // processor time, see the limits
    std::string encoding = "latin1";        // the code page of the 256 codes (font/codepage.h)
};

// --- the result ---
// Pixels added to the advance between code `first` and code `second` that follows it.
struct KerningPair {
    int first = 0, second = 0, amount = 0;
    bool operator==(const KerningPair&) const = default;
};
struct ImportResult {
    FontPtr font;
    int face = 0;                // the face taken
    int originx = 0;             // column of the pen in every cell
    int baseline = 0;            // row of the baseline in every cell (= font->base)
    bool scalable = false;       // rasterised from outlines rather than taken from a strike
    bool drawnnotdef = false;    // the notdef is the drawn box (no usable DEFAULT_CHAR)
    std::vector<int> notdef;     // codes the typeface lacks that show its notdef glyph
    std::vector<int> empty;      // codes the typeface lacks that are left empty
    std::vector<KerningPair> kerning;  // the kern table's pairs between codes (see above)
};

// Rasterises the typeface in the file at `path` as `options` say.
ImportResult importfont(const std::string& path, const ImportOptions& options);
// The same from a typeface held in memory (at most kImportMaxFileBytes); `name` stands for
// the file in error messages. Safe on untrusted bytes: a bad typeface raises, as above.
ImportResult importfont(std::span<const std::uint8_t> bytes, const std::string& name, const ImportOptions& options);

// The pixel sizes of the bitmap strikes of face 0 (empty for an outline-only typeface).
// Raises like importfont when the file cannot be read as a typeface.
std::vector<int> typefacestrikes(const std::string& path);

// --- names ---
// UTF-8 text as a font stores it (the rule above); `replaced`, when given, receives how
// many characters became '?'.
std::u16string fontname(std::string_view utf8, int* replaced = nullptr);

}  // namespace font
