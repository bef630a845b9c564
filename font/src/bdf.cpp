// BDF out: each written code's set pixels as a tight box from the pen and the baseline.
#include <font/bdf.h>

#include <io/error.h>
#include <io/text.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <sstream>
#include <vector>

namespace font {

namespace {

// Text fit for a BDF value: no double quote, no control character.
std::string plain(std::u16string_view s, bool xlfd) {
    // An XLFD name separates its fields with hyphens, so a hyphen inside the family would shift
    // every later field. "Foo-Bar" becomes "Foo Bar" in the FONT line and keeps its hyphen in
    // FAMILY_NAME.
    std::u16string t(s);
    for (char16_t& c : t)
        if (c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || (xlfd && c == u'-')) c = u' ';
    return io::toutf8(t);
}

// Half-open pixel ranges in cell coordinates, y growing downward from the cell's top: x0 = 2 and
// x1 = 5 cover three columns. The flip to BDF's upward y happens only when offsets are written.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One char to write: the glyph at `code` of `font`, for character `ch`.
struct Source {
    // Borrowed, so the font must stay alive until bdfof returns. `code` indexes both the image's
    // cells and charw.
    const Font* font;
    int code;
    char32_t ch;
};

// The BDF of `sources` (in order), `rows` the drawn height and line, `base` the baseline row.
std::string bdfof(const std::vector<Source>& sources, std::u16string_view fontname, int rows, int base, int hspacing,
                  std::optional<char32_t> defaultch) {
    // BDF has one bit per pixel, so alpha is cut at half: 128 and above is ink. Measuring and
    // bitmap output share this test, which keeps boxes and bits in agreement.
    const auto set = [&](const platform::Pixmap& cell, int x, int y) { return (cell.getargb(x, y) >> 24) >= 128; };
    struct Char {
        const Font* font;
        int code;
        char32_t ch;
        Box box;
        int advance;
    };
    // Glyphs are measured in a first pass because the header needs the count, the overall box and
    // the average width before the first glyph is written.
    std::vector<Char> chars;
    for (const Source& s : sources) {
        const Font& f = *s.font;
        const int c = s.code;
        if (!f.image || c >= f.image->count()) continue;
        // Each source may come from a different page with its own cell size, so the limits are
        // taken per glyph. `rows` caps the height for all of them.
        const int cols = std::min(f.maxw, f.image->cellwidth()), drawn = std::min({f.charh, f.image->cellheight(), rows});
        const platform::Pixmap& cell = f.image->cell(c);
        // Starts inverted, with the minimums at the far edge and the maximums at 0, so the first
        // inked pixel sets all four sides.
        Box b{cols, drawn, 0, 0};
        for (int y = 0; y < drawn; ++y)
            for (int x = 0; x < cols; ++x)
                if (set(cell, x, y)) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
        const bool ink = b.x1 > b.x0;
        // The sum is taken in 64 bits and held to 0..INT32_MAX: a width of 5 with spacing -7 gives
        // 0, not -2.
        const int advance = std::max<std::int64_t>(0, std::int64_t{f.charw[static_cast<std::size_t>(c)]} + hspacing) > INT32_MAX
                                ? INT32_MAX
                                : static_cast<int>(std::max<std::int64_t>(0, std::int64_t{f.charw[static_cast<std::size_t>(c)]} + hspacing));
        // The test uses charw, not the advance, so a blank glyph with a width, such as a space, is
        // kept even if negative spacing brings its advance to 0.
        if (!ink && f.charw[static_cast<std::size_t>(c)] == 0) continue;
        if (!ink) b = {0, base > 0 ? base - 1 : 0, 1, base > 0 ? base : 1};  // one blank pixel on the baseline
        chars.push_back({s.font, c, s.ch, b, advance});
    }
    // The code below relies on this: it reads chars.front() and divides by chars.size().
    if (chars.empty()) throw io::RuntimeError("the font has no glyph to write as BDF");

    // The font's bounding box: the union of the glyphs' boxes.
    Box all = chars.front().box;
    for (const Char& c : chars)
        all = {std::min(all.x0, c.box.x0), std::min(all.y0, c.box.y0), std::max(all.x1, c.box.x1), std::max(all.y1, c.box.y1)};
    // Judged by advance, not by ink width, and used for the spacing field of both the FONT line
    // and the SPACING property.
    bool monospace = true;
    std::int64_t total = 0;
    for (const Char& c : chars) {
        monospace = monospace && c.advance == chars.front().advance;
        total += c.advance;
    }
    // In tenths of a pixel, rounded down: advances 8, 8 and 9 total 25, and 250 / 3 gives 83.
    const std::int64_t average = total * 10 / static_cast<std::int64_t>(chars.size());
    const std::string family = plain(fontname, false), xlfdfamily = plain(fontname, true);

    std::ostringstream out;
    // The last FONTBOUNDINGBOX number is the box's bottom edge measured up from the baseline. With
    // base 12 and y1 15 it is -3, three rows below the baseline.
    out << "STARTFONT 2.1\n"
        << "FONT -tessavo-" << xlfdfamily << "-medium-r-normal--" << rows << "-" << rows * 10 << "-75-75-"
        << (monospace ? "c" : "p") << "-" << average << "-ISO10646-1\n"
        << "SIZE " << rows << " 75 75\n"
        << "FONTBOUNDINGBOX " << all.x1 - all.x0 << " " << all.y1 - all.y0 << " " << all.x0 << " " << base - all.y1 << "\n";
    // DEFAULT_CHAR is given only if its character was really written, since the measuring pass may
    // have dropped it.
    const bool hasdefault = defaultch && std::any_of(chars.begin(), chars.end(), [&](const Char& c) { return c.ch == *defaultch; });
    // This count must equal the number of property lines that follow: 14 fixed ones, plus
    // DEFAULT_CHAR when present. Adding a property means changing both numbers.
    out << "STARTPROPERTIES " << (hasdefault ? 15 : 14) << "\n"
        << "FOUNDRY \"tessavo\"\n"
        << "FAMILY_NAME \"" << family << "\"\n"
        << "WEIGHT_NAME \"Medium\"\n"
        << "SLANT \"R\"\n"
        << "PIXEL_SIZE " << rows << "\n"
        << "POINT_SIZE " << rows * 10 << "\n"
        << "RESOLUTION_X 75\n"
        << "RESOLUTION_Y 75\n"
        << "SPACING \"" << (monospace ? "C" : "P") << "\"\n"
        << "AVERAGE_WIDTH " << average << "\n"
        << "CHARSET_REGISTRY \"ISO10646\"\n"
        << "CHARSET_ENCODING \"1\"\n"
        << "FONT_ASCENT " << base << "\n"
        << "FONT_DESCENT " << rows - base << "\n";
    if (hasdefault) out << "DEFAULT_CHAR " << static_cast<std::uint32_t>(*defaultch) << "\n";
    out << "ENDPROPERTIES\n"
        << "CHARS " << chars.size() << "\n";
    static const char* hex = "0123456789ABCDEF";
    for (const Char& c : chars) {
        char name[16];
        std::snprintf(name, sizeof name, "uni%04X", static_cast<unsigned>(c.ch));
        // SWIDTH below is the advance in thousandths of the pixel size: an advance of 8 at 16 rows
        // gives 500. BBX places the tight box relative to the pen and the baseline.
        const int w = c.box.x1 - c.box.x0, h = c.box.y1 - c.box.y0;
        out << "STARTCHAR " << name << "\n"
            << "ENCODING " << static_cast<std::uint32_t>(c.ch) << "\n"
            << "SWIDTH " << std::int64_t{c.advance} * 1000 / rows << " 0\n"
            << "DWIDTH " << c.advance << " 0\n"
            << "BBX " << w << " " << h << " " << c.box.x0 << " " << base - c.box.y1 << "\n"
            << "BITMAP\n";
        const platform::Pixmap& cell = c.font->image->cell(c.code);
        // Each row is padded to whole bytes: a width of 10 takes 2 bytes, whose last 6 bits stay
        // 0.
        const int bytes = (w + 7) / 8;
        for (int y = c.box.y0; y < c.box.y1; ++y) {
            for (int k = 0; k < bytes; ++k) {
                unsigned v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = c.box.x0 + 8 * k + bit;
                    // The leftmost pixel goes to the highest bit. Stopping at x1 keeps the padding
                    // bits clear and avoids reading past the box.
                    if (x < c.box.x1 && y < rows && set(cell, x, y)) v |= 0x80u >> bit;
                }
                out << hex[v >> 4] << hex[v & 15];
            }
            out << "\n";
        }
        out << "ENDCHAR\n";
    }
    out << "ENDFONT\n";
    return out.str();
}

}  // namespace

// Writes at most 256 codes, each under the character the code page gives it. The size check comes
// first because bdfof divides by `rows`.
std::string writebdf(const Font& f, const CodePage& page) {
    if (!f.image || f.image->count() < 1) throw io::RuntimeError("the font has no glyph image to write as BDF");
    const int cols = std::min(f.maxw, f.image->cellwidth()), rows = std::min(f.charh, f.image->cellheight());
    if (cols < 1 || rows < 1)
        throw io::RuntimeError("the font draws glyphs of " + std::to_string(cols) + " x " + std::to_string(rows) +
                               " pixels (maxw and charh); a BDF glyph has at least one pixel");
    std::vector<Source> sources;
    for (int c = 0; c < 256 && c < f.image->count(); ++c) {
        const char32_t ch = page.character(c);
        // A character that the page assigns to several codes is written once, at the code that
        // page.code returns for it.
        if (ch == kNoCharacter || page.code(ch) != c) continue;
        sources.push_back({&f, c, ch});
    }
    // Imports give code 0 the notdef glyph: its character is the default when it is written.
    const std::optional<char32_t> code0 =
        page.character(0) != kNoCharacter && page.code(page.character(0)) == 0 ? std::optional<char32_t>(page.character(0)) : std::nullopt;
    // Clamping the base to 0..rows keeps ascent and descent from going negative, and they add up
    // to `rows`.
    return bdfof(sources, f.name, rows, std::clamp(f.base, 0, rows), f.hspacing, code0);
}

// Takes characters from the map instead of a code page, so several may share one glyph, each
// written as its own char. Page 0 must exist because its base serves as the baseline for all
// pages.
std::string writebdf(const UnicodeFont& f) {
    if (f.pages.empty() || !f.pages[0] || !f.pages[0]->image) throw io::RuntimeError("the font has no pages to write as BDF");
    const int rows = f.charh;
    if (rows < 1) throw io::RuntimeError("the font's line height is " + std::to_string(rows) + "; a BDF glyph has at least one pixel");
    std::vector<Source> sources;
    sources.reserve(f.map.size());
    std::optional<char32_t> defaultch;
    for (const auto& [c, g] : f.map) {
        if (g.page >= f.pages.size() || !f.pages[g.page]) continue;
        sources.push_back({f.pages[g.page].get(), g.code, c});
        // The first mapped character that shows the notdef glyph becomes the default. If none
        // does, no default is passed on.
        if (!defaultch && f.notdef && g == *f.notdef) defaultch = c;
    }
    return bdfof(sources, io::fromutf8(f.name), rows, std::clamp(f.pages[0]->base, 0, rows), f.hspacing, defaultch);
}

}  // namespace font

