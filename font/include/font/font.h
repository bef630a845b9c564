// Bitmap fonts: 256 glyphs (one per 8-bit character code) in a cell image, advance widths and
// a few metrics; measuring, wrapping, aligning and drawing text on screen or into pixmaps;
// the .ift file format; the module's current font, export and sort comparators.
//
// Text is 16-bit code units; a code unit's glyph is its low 8 bits, and the codes 10, 13
// and 255 (after taking the low 8 bits) break lines, so CR LF counts as two breaks. Text
// laid out with TextOptions::encoding (UTF-8 mapped through a code page) breaks only at the
// codes of line feed and carriage return in that page, so the page's character at 255 draws.
//
// Scaled layout: positions and widths are ints; each step computes in double precision with
// the single-precision drawing scale widened, then truncates toward zero (values beyond the
// int range saturate). At scale 1 every result is the exact integer.
//
// A wrap width narrower than the first glyph leaves the first line empty: the test that
// breaks a line comes before each character is added, so the first character breaks the
// (empty) first line and starts the second, and each later one breaks the line it would
// overflow. `font measure --wrap 1 a` is therefore two lines high: the layout keeps its
// break-before-adding rule rather than special-casing the first glyph.
//
// The corner cases:
//  - A height limit that stops the layout reports the lines actually laid out: the
//    result's y is the bottom of the last line kept (minus vspacing, as always), and that
//    line's width and alignment lose its trailing spacing once only.
//  - maxw and charh larger than the glyph cells are clamped to the cell size when drawing
//    into a pixmap; the fields themselves keep the values read or set.
//  - line() on a font without a glyph image draws nothing and returns the advance anyway.
//  - A character whose low byte is 0xFF cannot be stored in an inverted string (its byte
//    would be the terminator); writeinvertedstring stores '?' in its place.
//  - Write() and constructpixmap() need a glyph image: without one (or with cells of no
//    pixels), Write raises "Font has no glyph image" before writing anything, and
//    constructpixmap returns nullptr without one.
//  - Read() rejects, with "Failed to read font", a glyph sheet or width table that is not
//    a readable PNG, a sheet under 16 pixels wide or high, and a width table that does not
//    hold exactly 256 entries.
//  - exportfont() raises "Error writing to stream" when the data file cannot be written and
//    skips a glyph sheet it cannot save, as the font format's export has always done;
//    exportfiles() is the form that reports every failure: both files whole, or neither.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <font/codepage.h>
#include <geom/vector.h>
#include <pixel/composite.h>
#include <platform/canvas.h>
#include <io/error.h>
#include <io/list.h>
#include <platform/pixmap.h>
#include <io/stream.h>

namespace font {

// --- read budgets of the embedded images ---
// Pixel budget of a font's glyph sheet: 4,194,304 pixels (2048 x 2048, 16 x 16 cells of at
// most 16,384 pixels each, e.g. 128 x 128). Font::Read and the font builders apply it.
inline constexpr std::int64_t kMaxGlyphSheetPixels = std::int64_t{1} << 22;
// A font's width table: exactly 256 entries, so its image may hold no more than 256 pixels.
inline constexpr std::int64_t kWidthTableEntries = 256;

class Font;
using FontPtr = std::shared_ptr<Font>;

// One laid-out line: its code units (line breaks excluded), width in pixels without the
// spacing after its last glyph, and top relative to the top of the text.
struct lin {
    std::u16string t;
    std::int32_t l = 0;
    std::int32_t y = 0;
};

// True for the line-break codes 10, 13 and 255 (low 8 bits of `code`) of raw code units.
bool islinebreak(int code);

// How Draw and Size break lines that pass the wrap width.
//  - characters: before the first character that does not fit (the default; words split).
//  - words: at the last run of spaces (code 32) on the line that follows a character of
//    it; the spaces of that run are not drawn and take no width, and the word after it
//    starts the next line. A word with no such space before it on its line (longer than
//    the width, or after leading spaces only) breaks between characters as above. Spaces
//    that themselves reach past the width end the line there: they are dropped, with the
//    spaces before them, and the next word starts a new line. Line-break codes still
//    break; spaces before a line-break code are kept unless they passed the width. The
//    height limit, the character limit and alignment act on the lines exactly as in the
//    per-character mode.
enum class Wrap { characters, words };

// Alignment of the lines of a text; the values are Font::LALIGN, RALIGN and CENTER.
enum class Align { left = 0, right = 1, center = 2 };

// The Align of a positional alignment number: 1 right, 2 center, any other left.
Align aligncode(int align);

// How a text is laid out: alignment, wrapping, limits and the drawing scale; and, for text
// given as UTF-8 (encodetext), the code page its characters are mapped into.
struct TextOptions {
    Align align = Align::left;
    // The width lines wrap at and align within, in pixels.
    //  - none: no wrapping; lines align within the widest line (the block starts at x).
    //  - 0: no wrapping; lines align on the drawing point (a right-aligned line ends at x,
    //    a centred one is centred on it).
    //  - otherwise: lines break before passing it and align within it.
    std::optional<std::int32_t> wrapwidth = std::nullopt;
    // Layout stops before a line whose bottom would pass this height. None or 0: no limit.
    std::optional<std::int32_t> maxheight = std::nullopt;
    // At most this many code units are laid out. None, or 0 and less: all of them.
    std::optional<std::int32_t> maxchars = std::nullopt;
    Wrap wrap = Wrap::characters;
    float scalex = 1.0f, scaley = 1.0f;   // scale of advances and line pitch; glyphs keep their size
    // The code page of UTF-8 text (font/codepage.h). None: the text's 16-bit code units are
    // the codes themselves (the low 8 bits choose the glyph, as the layout always reads them).
    std::optional<std::string> encoding = std::nullopt;
};

// The TextOptions of the positional form Font::Draw and Size take: `align` as aligncode reads
// it, and `limits` x wrap width, y height limit (0: none), z character limit (<= 0: none).
// Given limits always give a wrap width, 0 included (lines then align on the drawing point).
TextOptions positionaloptions(int align, const std::optional<geom::Vector>& limits, Wrap wrap = Wrap::characters);

// --- text options as front ends give them: parsed and checked here once, so the command
// line and Python accept and refuse the same things with the same words ---
// "left", "right", "center" or "centre" (lower case). Raises io::RuntimeError
// "unknown alignment "X" (left, right or center)".
Align parsealign(std::string_view name);
// The name parsealign reads for `align` ("left", "right", "center").
const char* alignname(Align align);

// The text options as a front end takes them, one named field each; maketextoptions checks
// them and makes the TextOptions. A front end fills the fields it has and leaves the rest.
struct TextSettings {
    std::string align = "left";   // a name parsealign reads
    std::int64_t wrap = 0;        // wrap width, 0 (none) to INT_MAX
    std::int64_t maxheight = 0;   // height limit, 0 (none) to INT_MAX
    std::int64_t maxchars = 0;    // character limit, any int (<= 0: none)
    bool words = false;           // Wrap::words rather than Wrap::characters
    std::string encoding;         // a code page name (font/codepage.h); empty: none
};

// A text setting maketextoptions refused. field() names it as front ends call it (a name of
// kTextOptions: "align", "wrap", "max_height", "max_chars" or "encoding"); what() is the
// reason alone.
class TextOptionError : public io::RuntimeError {
public:
    TextOptionError(std::string field, const std::string& message) : io::RuntimeError(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

// --- the text options front ends offer, one row each: the command line (`tessavo font
// measure/render`, as --NAME with '-' for '_') and Python (the keyword arguments of
// Font.measure, render and draw, their checks, docstrings and stubs) make theirs from this
// table, so an option added here reaches them without an edit there ---
enum class TextOptionKind {
    integer,   // a whole number from `min` to `max`
    flag,      // on or off
    choice,    // one of the names in `choices` (maketextoptions checks them)
    codepage,  // a code page name (font/codepage.h), or none
};

struct TextOptionInfo {
    const char* name;      // as front ends call it, and as TextOptionError::field() names it
    TextOptionKind kind;
    const char* doc;       // what it does, one sentence without a full stop
    std::int64_t min = 0, max = 0, integerdefault = 0;  // integer
    bool flagdefault = false;                            // flag
    const char* textdefault = nullptr;  // choice: the default name; codepage: nullptr (none)
    const char* choices = nullptr;      // choice: the names offered, separated by spaces
    // False for an option that only places a text (alignment): measuring takes no such option.
    bool measures = true;
    // The setter of its kind onto TextSettings (the others are null).
    void (*setinteger)(TextSettings&, std::int64_t) = nullptr;
    void (*setflag)(TextSettings&, bool) = nullptr;
    void (*settext)(TextSettings&, std::string) = nullptr;
};

// The rows, in the order front ends list them. A TextSettings left as it is holds every
// row's default.
inline constexpr std::array<TextOptionInfo, 6> kTextOptions{{
    {.name = "align", .kind = TextOptionKind::choice, .doc = "Alignment of the lines: left, right or center",
     .textdefault = "left", .choices = "left right center", .measures = false,
     .settext = [](TextSettings& s, std::string v) { s.align = std::move(v); }},
    {.name = "wrap", .kind = TextOptionKind::integer, .doc = "Wrap width in pixels (0: no wrapping)", .min = 0,
     .max = 2147483647, .setinteger = [](TextSettings& s, std::int64_t v) { s.wrap = v; }},
    {.name = "max_height", .kind = TextOptionKind::integer, .doc = "Height limit in pixels (0: none)", .min = 0,
     .max = 2147483647, .setinteger = [](TextSettings& s, std::int64_t v) { s.maxheight = v; }},
    {.name = "max_chars", .kind = TextOptionKind::integer,
     .doc = "Lay out at most this many code units (0 or less: all)", .min = -2147483647 - 1, .max = 2147483647,
     .setinteger = [](TextSettings& s, std::int64_t v) { s.maxchars = v; }},
    {.name = "word_wrap", .kind = TextOptionKind::flag,
     .doc = "Break lines at spaces rather than between any two characters",
     .setflag = [](TextSettings& s, bool v) { s.words = v; }},
    {.name = "encoding", .kind = TextOptionKind::codepage,
     .doc = "Code page of the font: the text's characters are mapped into its codes (cp437, koi8-r, latin1, ...), "
            "a character it lacks shown as code 0 (the notdef); without one, the text's code units are the codes",
     .settext = [](TextSettings& s, std::string v) { s.encoding = std::move(v); }},
}};

// How many rows measure (TextOptionInfo::measures), and their places in kTextOptions: for
// front ends that make their argument lists when they are compiled.
inline constexpr std::size_t kMeasuredTextOptions = [] {
    std::size_t n = 0;
    for (const TextOptionInfo& o : kTextOptions) n += o.measures ? 1 : 0;
    return n;
}();
inline constexpr std::array<std::size_t, kMeasuredTextOptions> kMeasuredTextOptionRows = [] {
    std::array<std::size_t, kMeasuredTextOptions> rows{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kTextOptions.size(); ++i)
        if (kTextOptions[i].measures) rows[n++] = i;
    return rows;
}();

// TextOptions from a front end's settings. Any nonzero limit gives the layout a wrap width
// (`wrap`, so 0 when only a height or character limit is set: lines then align on the
// drawing point); with all three 0 it has none. Raises TextOptionError naming the bad field:
// "wrap width -1 is negative (0: no wrapping)", "height limit -1 is negative (0: none)",
// "character limit N is outside the int range", the alignment's and the encoding's own
// messages (an encoding is checked by making its CodePage).
TextOptions maketextoptions(const TextSettings& settings);
// The code units to lay out for `utf8` under `options`: mapped through its encoding when it
// has one (characters the page lacks become code 0 and are counted in `missing`, the
// different ones listed in `missingset`), else the text's UTF-16 code units.
EncodedText encodetext(std::string_view utf8, const TextOptions& options);

// --- pictures of text ---
// Largest picture a front end renders text into: 16384 a side and 16,777,216 pixels.
inline constexpr std::int64_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 24;
// Raises io::RuntimeError "the picture would be W x H pixels; the limit is 16384 a side and
// 16777216 pixels" unless 1 <= w, h and the picture is within the limits (sizes in 64 bits).
void checkpicturesize(std::int64_t w, std::int64_t h);
// Reads "WxH" (or "WXH"), each 1 to kMaxPictureSide. Raises io::RuntimeError
// "expected WxH with 1..16384 each, not "TEXT"".
std::pair<int, int> parsepicturesize(std::string_view text);

// One laid-out line: the line record, its left edge relative to the text's x after
// alignment (added with 32-bit wrapping; 0 for LALIGN), and where its glyphs' places start
// in TextLayout::glyphx.
struct LayoutLine : lin {
    std::int32_t left = 0;
    std::size_t first = 0;
};

// A text laid out: what drawing needs, and its measure.
struct TextLayout {
    std::vector<LayoutLine> lines;     // in order; none for a font without a glyph image
    std::vector<std::int32_t> glyphx;  // glyph k of line L is code L.t[k] & 0xFF, drawn
                                       // glyphx[L.first + k] pixels right of L's left edge
    geom::Vector size{};               // widest line, block height, code units of the text
};

// --- layout and drawing of a layout ---
// Lays `text` out with `font`'s metrics as Draw describes: lines (broken at line-break codes
// and by the wrap width), their alignment within the widest line or the wrap width, each
// glyph's place, and the size Draw and Size return. Pure: reads no drawing state. A font
// without a glyph image gives no lines and size (0, 0, 0).
TextLayout layouttext(const Font& font, std::u16string_view text, const TextOptions& options = {});
// Draws `layout` with the text's top-left at (x, y) onto `canvas` in `colour` (a glyph pixel
// is drawn where its alpha is at least 128); each line's origin snapped as `stagger` says.
void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Canvas& canvas,
                platform::Colour colour);
// The same, compositing the glyph cells (maxw x charh of each) into `target` through `blend`,
// recoloured while usepixrgb is set; parts outside the target are clipped.
void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Pixmap& target,
                const pixel::Blend& blend);
// The same into a window of a larger picture: `window` holds the picture's pixels from
// (originx, originy) on, and (x, y) are the picture's coordinates. Pixel for pixel what
// drawing into the whole picture gives inside the window, at the cost of the glyphs only.
void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Pixmap& window,
                std::int64_t originx, std::int64_t originy, const pixel::Blend& blend);
// The cells a drawing of `layout` at (x, y) into a pixmap covers, stagger included:
// [x0, x1) x [y0, y1), empty when nothing would be drawn.
struct LayoutBounds {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
LayoutBounds layoutbounds(const Font& font, const TextLayout& layout, int x, int y);

// --- pictures of text, as `tessavo font render` and Python's render() make them ---
// The picture a text is rendered into when no size is given: its layout, the origin (x, y)
// the layout is drawn from (the text's top-left: the top of its first line and the left
// edge that Align::left gives), and the size. The size holds the widest line, or the wrap width
// when lines align within it, by the block's height with the last line's vspacing, at least
// 1 x 1; and it grows to hold all the ink the glyphs draw (the bounds of their pixels, which
// may reach past the advances, as an italic's overhang does), the origin moving right or down
// by what the ink reaches left of or above it. With a wrap width of 0 right- and
// centre-aligned lines align on the origin itself, so x is then the widest line or half of it
// (plus any ink to its left).
struct TextPicture {
    TextLayout layout;
    int x = 0, y = 0;
    std::int64_t width = 1, height = 1;
};
TextPicture textpicture(const Font& font, std::u16string_view text, const TextOptions& options);
// A new RGBA picture of w x h filled with `background` (ARGB) and `picture`'s text drawn into
// it at (picture.x, picture.y) through `blend` (recoloured while the font's usepixrgb is set). Raises
// checkpicturesize's io::RuntimeError before allocating when w x h is outside the limits.
platform::Pixmap rendertext(const Font& font, const TextPicture& picture, std::int64_t w, std::int64_t h,
                            std::uint32_t background, const pixel::Blend& blend);
// The alpha of a picture of text as a front end hands it out.
enum class PictureAlpha {
    straight,       // colour unscaled, coverage in alpha (a PNG's, Pillow's, blend.composite's)
    premultiplied,  // colour scaled by alpha
};
// The same picture, `background` a straight ARGB colour, with the given alpha. The glyphs are
// composited by their coverage into the background premultiplied, so a translucent
// background gives the colour below the text its due share; a straight picture is then
// un-premultiplied row by row (pixel::RowConversion::unpremultiply), so the text's own colour
// comes back unscaled at its anti-aliased edges, and a pixel left at alpha 0 keeps the
// background's colour. An opaque background gives the same picture either way.
platform::Pixmap rendertext(const Font& font, const TextPicture& picture, std::int64_t w, std::int64_t h,
                            std::uint32_t background, const pixel::Blend& blend, PictureAlpha alpha);
// The largest zoom of a picture: each pixel becomes at most kMaxZoom x kMaxZoom.
inline constexpr int kMaxZoom = 16;
// A copy of `picture` with every pixel repeated as an n x n block (n 1..kMaxZoom). Raises
// io::RuntimeError before allocating when n is outside 1..kMaxZoom or the result would be
// outside checkpicturesize's limits.
platform::Pixmap enlargepicture(const platform::Pixmap& picture, int n);

class Font {
public:
    static constexpr int LALIGN = 0, RALIGN = 1, CENTER = 2;

    std::int32_t stagger = 0;                        // snap line origins toward zero to multiples
    std::shared_ptr<platform::CellImage> image;      // cell i = glyph of code i; nullptr = none
    std::array<std::int32_t, 256> charw{};           // advance widths without spacing
    std::int32_t charh = 0;                          // glyph rows drawn; line height
    std::int32_t maxw = 0;                           // glyph columns drawn into pixmaps
    std::int32_t base = 0;                           // baseline row (carried, not used)
    std::int32_t top = 0;                            // top row (carried, not used)
    std::u16string name = u"unnamed";
    std::u16string author = u"unknown";
    std::int32_t hspacing = 0;                       // extra pixels after every glyph
    std::int32_t vspacing = 0;                       // extra pixels between lines
    std::uint32_t pixrgb = 0;                        // substitute colour for pixmap drawing
    std::int32_t usepixrgb = 0;                      // non-zero while pixrgb is in force

    // --- measuring and drawing ---
    // The positional forms the game and the module functions use, each a layouttext()
    // followed, when it draws, by a drawing of the layout on the screen or a pixmap.
    // Line pitch: charh + vspacing (unscaled).
    int height() const;
    // Lays `text` out with its top-left at (x, y) and, when `render` is non-zero, draws it:
    // on the drawing layer's screen in its current colour when `target` is null (nothing
    // when no screen is open), else into `target` through the selected blend function.
    // `limits`: x = wrap width (0: none), y = height limit (0: none), z = character limit
    // (<= 0: none); `align` LALIGN, RALIGN or CENTER (others act as LALIGN); `noscale`
    // non-zero ignores the drawing scale. Returns (widest line, block height, number of code
    // units in text); (0, 0, 0) without a glyph image.
    geom::Vector Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                      int render, int noscale, platform::Pixmap* target);
    // The same, breaking lines as `wrap` says (the form above is Wrap::characters).
    geom::Vector Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                      int render, int noscale, platform::Pixmap* target, Wrap wrap);
    // Measures without drawing or scaling: Draw(text, 0, 0, LALIGN, limits, 0, 1, nullptr).
    geom::Vector Size(std::u16string_view text, std::optional<geom::Vector> limits);
    // Word wrapping, explicit canvases and blends: layouttext() with TextOptions, then
    // drawlayout(); the front ends take only that form.
    // Draws one line of glyphs (no line-break handling) at (x, y); returns its width.
    int line(std::u16string_view text, int x, int y, int noscale, platform::Pixmap* target);

    // --- recolouring pixmap drawing ---
    void setpixcolor(std::uint32_t argb);  // pixrgb = argb, usepixrgb = 1
    void clearpixcolor();                  // usepixrgb = 0, pixrgb kept
    // ARGB with the smaller alpha of the two and the colour's red, green and blue.
    static std::uint32_t getpixel(std::uint32_t glyph, std::uint32_t colour);

    // --- files ---
    // Writes the .ift form at the stream's position ("gont" variant); returns 0.
    // Raises "Error writing to stream" when the stream refuses.
    int Write(io::Stream& stream) const;
    // A 16 x 16-cell RGBA glyph sheet rebuilt from the glyph image; nullptr without one.
    platform::PixmapPtr constructpixmap() const;
    // Reads one .ift font from the stream's position, leaving the stream after it.
    // Raises "Failed to read font" for a bad magic or unusable embedded images, and
    // "Error reading from stream" when the data runs out.
    static FontPtr Read(io::Stream& stream);
    // Writes `path` without its extension + ".png" (glyph sheet, level 5; skipped silently
    // when it cannot be written) and + ".dat" (the "SFNT" data file); returns 0.
    // (Named exportfont because `export` is a C++ keyword.)
    int exportfont(std::string_view path) const;
    // The same two files, STEM.png and STEM.dat, all or nothing (both in place, or neither,
    // signals included; io::writefiles); only STEM.dat without a glyph image. Returns whether
    // the sheet was written. Raises io::RuntimeError naming the file that cannot be written.
    bool exportfiles(const std::string& stem) const;
    // The export's bytes: the PNG glyph sheet (empty without a glyph image) and the data file.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> exportbytes() const;

    // --- sort comparators (positive: a sorts after b) ---
    static int comparesize(const Font& a, const Font& b);
    static int comparename(const Font& a, const Font& b);
    static int compareauthor(const Font& a, const Font& b);  // equal authors answer 1
    static int comparesize(const FontPtr& a, const FontPtr& b) { return comparesize(*a, *b); }
    static int comparename(const FontPtr& a, const FontPtr& b) { return comparename(*a, *b); }
    static int compareauthor(const FontPtr& a, const FontPtr& b) { return compareauthor(*a, *b); }
    // The size key comparesize orders by: trunc((charh + vspacing) * (hspacing + sum(charw) / 255))
    // in single-precision steps.
    std::int32_t sizekey() const;
};

// --- inverted strings: each code unit as the complement of its low byte, then a 0 byte ---
void writeinvertedstring(io::Stream& stream, std::u16string_view s);
std::u16string readinvertedstring(io::Stream& stream);

// --- the module's current font and convenience functions ---
// Opens `url` (a path or "incbin::NAME") and reads a font; nullptr when it cannot be
// opened. Read errors pass to the caller. The first font loaded becomes current.
FontPtr loadfont(std::string_view url);
// Makes `font` (possibly nullptr) the current font.
void setfont(FontPtr font);
FontPtr currentfont();
// Draws `text` at (trunc x, trunc y) on screen, unwrapped and left-aligned, with `font` or the
// current font; with no font at all writes the text as one line to standard output.
void drawtext(std::u16string_view text, float x, float y, const FontPtr& font = nullptr);
// Width of the widest line of `text` with `font` or the current font; 0 with no font.
int textwidth(std::u16string_view text, const FontPtr& font = nullptr);

}  // namespace font
