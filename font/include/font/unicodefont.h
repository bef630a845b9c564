// Fonts of any set of Unicode characters: pages of 256 glyphs, each an ordinary Font (what an
// .ift file holds), and a map from code point to the page and code of its glyph. Several
// code points may map to one glyph (aliases: a console font's Latin A, Cyrillic А and Greek Α).
//
// Metrics: the font's own charh is its line height; hspacing and vspacing are its spacing.
// Each glyph advances by its page's charw of its code (the page's own spacings are not used)
// and is drawn clipped to its page's maxw x charh, as a Font draws its cells. Pages may have
// cells of different sizes (a .hex font's 8- and 16-wide glyphs).
//
// Missing characters: a character with no entry in the map shows the font's notdef glyph
// (none: nothing, width 0); layouts count such characters and list the different ones.
//
// The file form (".uift", one file, every integer little-endian):
//   "uift"                      magic
//   u32 version                 1
//   u32 pages, u32 entries      1..kUnicodeMaxPages pages; 0..kUnicodeMaxEntries entries
//   i32 charh, hspacing, vspacing
//   u32 notdef                  page * 256 + code of the notdef glyph; 0xFFFFFFFF: none
//   u32 length + UTF-8 bytes    the name (at most kUnicodeMaxName bytes), then the author
//   entries                     u32 code point, u32 page * 256 + code; code points strictly
//                               increasing, each at most U+10FFFF and no surrogate
//   u32 count, then entries     the further listings (see `further`), as the entries but in
//                               any order, at most kUnicodeMaxEntries
//   pages                       u32 length, then that many bytes: one .ift font
// Nothing may follow the last page.
//
// Budgets, each checked before the memory it guards is taken:
//   file          at most kUnicodeMaxFileBytes (256 MiB), its size checked before reading
//   pages         at most kUnicodeMaxPages (4,352: every code point a glyph of its own)
//   entries       at most kUnicodeMaxEntries (1,114,112: every code point); the count is
//                 checked against the bytes left before the map is made
//   glyph sheets  each within the .ift's own kMaxGlyphSheetPixels, and all pages together
//                 at most kUnicodeMaxSheetPixels (2^26), both read from each sheet's PNG
//                 header before it is decoded
//   name, author  at most kUnicodeMaxName (1,024) bytes each
// Sizes and offsets are computed in 64 bits. Every failure raises io::RuntimeError
// "NAME: REASON" naming the file and what is wrong. Writing is atomic (io::writefileatomic).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <font/font.h>

namespace font {

// --- budgets ---
inline constexpr std::size_t kUnicodeMaxFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kUnicodeMaxPages = 0x110000 / 256;
inline constexpr std::size_t kUnicodeMaxEntries = 0x110000;
inline constexpr std::int64_t kUnicodeMaxSheetPixels = std::int64_t{1} << 26;
inline constexpr std::size_t kUnicodeMaxName = 1024;
inline constexpr std::uint32_t kUnicodeNoGlyph = 0xFFFFFFFFu;

// Where a character's glyph is: page number and code within the page.
struct GlyphRef {
    std::uint32_t page = 0;
    std::uint8_t code = 0;
    bool operator==(const GlyphRef&) const = default;
};

class UnicodeFont {
public:
    std::vector<FontPtr> pages;              // each with a glyph image of 256 cells
    std::map<char32_t, GlyphRef> map;        // code point -> glyph
    std::optional<GlyphRef> notdef;          // shown for characters the map lacks
    // Further glyphs a source listed for a character the map already gives a glyph (a console
    // font drawing 's' twice): kept so the font goes back out with every listing; drawing
    // uses the map.
    std::vector<std::pair<char32_t, GlyphRef>> further;
    std::int32_t charh = 0;                  // line height
    std::int32_t hspacing = 0, vspacing = 0;
    std::string name = "unnamed", author = "unknown";  // UTF-8

    // The glyph of `c`, or nullopt when the map lacks it.
    std::optional<GlyphRef> glyph(char32_t c) const;
    // The glyph drawn for `c`: its own, else the notdef; nullopt when neither.
    std::optional<GlyphRef> drawn(char32_t c) const;
    // The advance of `c` (without spacing): its drawn glyph's page width, 0 when none.
    std::int32_t advance(char32_t c) const;
    // Distinct glyphs the map reaches (aliases counted once).
    std::size_t glyphcount() const;

    // Raises io::RuntimeError naming what is wrong when the font breaks the rules the file
    // form keeps: page and entry counts, a page without a glyph image of 256 cells, a map
    // entry or notdef outside the pages, code points beyond U+10FFFF or surrogates, names
    // longer than kUnicodeMaxName.
    void check() const;

    // The file form's bytes (after check()).
    std::vector<std::uint8_t> bytes() const;
    // Writes the file form to `path` atomically.
    void write(const std::string& path) const;
    // Reads the file form from `bytes`; `name` stands for the file in messages.
    static UnicodeFont read(std::span<const std::uint8_t> bytes, const std::string& name);
    // Reads the file at `path` (at most kUnicodeMaxFileBytes).
    static UnicodeFont read(const std::string& path);
    // True when `head` starts with the file form's magic.
    static bool ismagic(std::span<const std::uint8_t> head);

    // A font of one page: `page`'s 256 codes under `codes` (the character of each code,
    // kNoCharacter for none), notdef at code `notdefcode` when given. The metrics are the page's.
    static UnicodeFont frompage(FontPtr page, const std::array<char32_t, 256>& codes,
                                std::optional<int> notdefcode = std::nullopt);
};

// A range of characters as "FIRST-LAST" or one character "FIRST", each as hex digits with or
// without "U+" (case ignored): "U+0400-U+04FF", "4e00-9fff", "U+20AC". Raises io::RuntimeError
// "a character range is FIRST-LAST in hex (U+0400-U+04FF), not "TEXT"" for anything else,
// a value past U+10FFFF or FIRST after LAST.
std::pair<char32_t, char32_t> parsecharrange(std::string_view text);

// --- layout and drawing of UTF-8 text ---
// One laid-out line: its characters (line breaks excluded), width, top, left edge after
// alignment and where its glyphs' places start in UnicodeLayout::glyphx, as for LayoutLine.
struct UnicodeLine {
    std::u32string t;
    std::int32_t l = 0, y = 0, left = 0;
    std::size_t first = 0;
};

struct UnicodeLayout {
    std::vector<UnicodeLine> lines;
    std::vector<std::int32_t> glyphx;
    geom::Vector size{};                // widest line, block height, characters of the text
    std::size_t missing = 0;            // characters laid out that the map lacks
    std::vector<char32_t> missingset;   // the different ones, in order (at most 64)
};

// The characters of `utf8`; bytes that are not UTF-8 become U+FFFD. Raises io::RuntimeError
// for text longer than kMaxEncodedText.
std::u32string decodeutf8(std::string_view utf8);

// Recolours every page for pixmap drawing (Font::setpixcolor), or clears it (nullopt).
void setpixcolor(UnicodeFont& font, std::optional<std::uint32_t> argb);

// Lays out `utf8` on `font` with the same rules as layouttext (wrap, words, alignment,
// limits, scale; a character limit counts characters), each character advancing by its
// glyph's page width. Lines break at line feed and carriage return only; options.encoding is
// not used. A font without pages gives no lines and size (0, 0, 0).
UnicodeLayout layoutunicode(const UnicodeFont& font, std::string_view utf8, const TextOptions& options = {});
// Draws `layout` with the text's top-left at (x, y) into `target` through `blend`.
void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Pixmap& target,
                 const pixel::Blend& blend);
// The same into a window of a larger picture holding its pixels from (originx, originy) on,
// (x, y) in the picture's coordinates, as drawlayout's window form.
void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Pixmap& window,
                 std::int64_t originx, std::int64_t originy, const pixel::Blend& blend);
// The cells a drawing of `layout` at (x, y) covers, as layoutbounds gives them.
LayoutBounds unicodebounds(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y);
// The same onto a canvas in `colour`.
void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Canvas& canvas,
                 platform::Colour colour);

// A picture of UTF-8 text as textpicture makes one for a Font: the layout, the origin and the
// size holding the widest line (or the aligned wrap width) and all the ink drawn.
struct UnicodePicture {
    UnicodeLayout layout;
    int x = 0, y = 0;
    std::int64_t width = 1, height = 1;
};
UnicodePicture unicodepicture(const UnicodeFont& font, std::string_view utf8, const TextOptions& options);
// A new RGBA picture of w x h filled with `background` and the text drawn at (picture.x,
// picture.y). Raises checkpicturesize's error before allocating.
platform::Pixmap renderunicode(const UnicodeFont& font, const UnicodePicture& picture, std::int64_t w, std::int64_t h,
                               std::uint32_t background, const pixel::Blend& blend);
// The same with the given alpha, `background` a straight ARGB colour, as rendertext's
// PictureAlpha form makes a picture.
platform::Pixmap renderunicode(const UnicodeFont& font, const UnicodePicture& picture, std::int64_t w, std::int64_t h,
                               std::uint32_t background, const pixel::Blend& blend, PictureAlpha alpha);

}  // namespace font
