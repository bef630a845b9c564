// Text layout and rasterising: a pure layout step (lines, alignment and glyph places from the
// text, the font's metrics and the options), drawing of a layout onto a canvas or into a
// pixmap, and the positional Draw, Size and line forms on top of them.
#include <font/font.h>
#include <font/unicodefont.h>

#include <pixel/composite.h>
#include <platform/display.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arith.h"

namespace font {

bool islinebreak(int code) {
    const int c = code & 0xFF;
    return c == 10 || c == 13 || c == 255;
}

int Font::height() const { return add32(charh, vspacing); }

namespace {

// The codes that break lines. Raw code units: 10, 13 and 255. Text mapped through a code page
// (TextOptions::encoding): only the codes the page gives line feed and carriage return, so
// the page's letter at 255 (cp1251's я, koi8-r's Ъ, Latin-1's ÿ) draws.
struct Breaks {
    int lf = 10, cr = 13, other = 255;
    bool is(int code) const {
        const int c = code & 0xFF;
        return c == lf || c == cr || c == other;
    }
};

Breaks breaksfor(const TextOptions& o) {
    if (!o.encoding) return {};
    // The last page asked, kept per thread: making a page asks iconv 256 times.
    thread_local std::string lastname;
    thread_local Breaks last;
    if (*o.encoding != lastname) {
        const CodePage page(*o.encoding);
        const std::optional<int> lf = page.code(U'\n'), cr = page.code(U'\r');
        last = Breaks{lf.value_or(-1), cr.value_or(-1), -1};
        lastname = *o.encoding;
    }
    return last;
}

struct Scale {
    float sx = 1.0f, sy = 1.0f;
};

Scale drawingscale(int noscale) {
    if (noscale != 0) return {};
    return {platform::drawscalex(), platform::drawscaley()};
}

// Where drawn glyphs go: a canvas in a colour, or a pixmap through a blend. Neither set:
// nowhere (the drawing layer has no screen open).
struct Sink {
    platform::Canvas* canvas = nullptr;
    platform::Colour colour{};
    platform::Pixmap* pixmap = nullptr;
    pixel::Blend blend{};
    // Where the pixmap's top-left sits in the picture the text is placed in (a window of it).
    std::int64_t originx = 0, originy = 0;
    // When set, glyphs are not drawn: the cells they would cover are added to it.
    LayoutBounds* bounds = nullptr;
};

// The drawing layer's screen in its current colour.
Sink screensink() {
    Sink sink;
    if (platform::Display* d = platform::display()) {
        int r = 0, g = 0, b = 0;
        platform::getdrawcolor(r, g, b);
        sink.canvas = &d->canvas();
        sink.colour = platform::Colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b)};
    }
    return sink;
}

// A pixmap through the module's selected blend function (how the positional Draw composites).
Sink pixmapsink(platform::Pixmap* target) {
    Sink sink;
    sink.pixmap = target;
    sink.blend = pixel::selectedblend();
    return sink;
}

void drawlines(const Font& f, const TextLayout& layout, int x, int y, const Sink& sink);

// Lays a text out: the lines, their alignment and the glyphs' places. A line breaks at a line
// feed or before the character that would pass the wrap width; word mode moves the word
// after the last space of a full line to the next one.
// What the layout asks of a font: whether it can lay out at all, its line metrics, and each
// unit's advance, line-break and space tests. Raw or code-page code units on a Font:
struct CodeMetrics {
    using Unit = char16_t;
    using Line = LayoutLine;
    using Result = TextLayout;
    const Font& f;
    Breaks breaks;
    bool usable() const { return f.image != nullptr; }
    std::int32_t charh() const { return f.charh; }
    std::int32_t hspacing() const { return f.hspacing; }
    std::int32_t vspacing() const { return f.vspacing; }
    std::int32_t width(Unit u) const { return f.charw[u & 0xFF]; }
    bool isbreak(Unit u) const { return breaks.is(u); }
    static bool isspace(Unit u) { return (u & 0xFF) == 32; }
};

// Characters on a UnicodeFont: advances from the page holding each glyph; lines break at line
// feed and carriage return.
struct UnicodeMetrics {
    using Unit = char32_t;
    using Line = UnicodeLine;
    using Result = UnicodeLayout;
    const UnicodeFont& f;
    bool usable() const { return !f.pages.empty(); }
    std::int32_t charh() const { return f.charh; }
    std::int32_t hspacing() const { return f.hspacing; }
    std::int32_t vspacing() const { return f.vspacing; }
    std::int32_t width(Unit u) const { return f.advance(u); }
    static bool isbreak(Unit u) { return u == U'\n' || u == U'\r'; }
    static bool isspace(Unit u) { return u == U' '; }
};

template <class Metrics>
class Layouter {
public:
    using Unit = typename Metrics::Unit;
    using Line = typename Metrics::Line;
    using Result = typename Metrics::Result;
    using Text = decltype(Line::t);

    Layouter(Metrics m, const TextOptions& o)
        : f_(m), o_(o), haswidth_(o.wrapwidth && *o.wrapwidth != 0), words_(o.wrap == Wrap::words) {}

    Result run(std::basic_string_view<Unit> text) {
        if (!f_.usable()) return std::move(out_);
        out_.size.z = static_cast<std::int32_t>(static_cast<std::uint32_t>(text.size()));
        out_.lines.emplace_back();
        std::size_t count = text.size();
        if (o_.maxchars && *o_.maxchars > 0) count = std::min(count, static_cast<std::size_t>(*o_.maxchars));
        for (std::size_t i = 0; i < count && !stopped_; ++i) {
            const Unit unit = text[i];
            if (f_.isbreak(unit)) {
                if (pendingbreak_) {
                    pendingbreak_ = false;
                    trimspaces();
                }
                newline();
            } else if (words_) {
                addword(unit);
            } else {
                if (!fits(unit) && !newline()) break;
                append(unit);
            }
        }
        if (pendingbreak_ && !stopped_) trimspaces();
        finish();
        return std::move(out_);
    }

private:
    const Metrics f_;
    const TextOptions& o_;
    const bool haswidth_, words_;
    Result out_;
    std::int32_t ytop_ = 0, keptytop_ = 0;
    bool stopped_ = false;
    // Word mode: a run of spaces reached past the wrap width; the line breaks there as soon
    // as the next word starts.
    bool pendingbreak_ = false;

    Line& current() { return out_.lines.back(); }

    bool fits(Unit c) {
        return !haswidth_ || !(static_cast<double>(current().l) + static_cast<double>(f_.width(c)) * o_.scalex >
                               static_cast<double>(*o_.wrapwidth));
    }
    void append(Unit unit) {
        Line& ln = current();
        out_.glyphx.push_back(ln.l);
        ln.t.push_back(unit);
        ln.l = trunc32(static_cast<double>(ln.l) + static_cast<double>(add32(f_.hspacing(), f_.width(unit))) * o_.scalex);
    }
    // Cuts the current line back to its first n glyphs; it gets back its width at that point.
    void cutline(std::size_t n) {
        Line& ln = current();
        if (n < ln.t.size()) ln.l = out_.glyphx[ln.first + n];
        ln.t.resize(n);
        out_.glyphx.resize(ln.first + n);
    }
    // Drops the run of spaces that ends the current line (word mode).
    void trimspaces() {
        const Text& t = current().t;
        std::size_t n = t.size();
        while (n > 0 && f_.isspace(t[n - 1])) --n;
        cutline(n);
    }
    // Ends the current line and starts the next; false when the height limit stops the layout.
    bool newline() {
        Line& ln = current();
        keptytop_ = ytop_;
        ytop_ = trunc32(static_cast<double>(ytop_) + static_cast<double>(add32(f_.vspacing(), f_.charh())) * o_.scaley);
        if (ln.l > 0) ln.l = trunc32(static_cast<double>(ln.l) - static_cast<double>(f_.hspacing()) * o_.scalex);
        if (o_.maxheight && *o_.maxheight != 0 &&
            static_cast<double>(ytop_) + static_cast<double>(f_.charh()) * o_.scaley > static_cast<double>(*o_.maxheight)) {
            stopped_ = true;
            return false;
        }
        out_.size.x = std::max(out_.size.x, ln.l);
        Line next;
        next.y = ytop_;
        next.first = out_.glyphx.size();
        out_.lines.push_back(std::move(next));
        return true;
    }
    // Lays out one character that is not a line break in word mode; false when stopped.
    bool addword(Unit unit) {
        if (f_.isspace(unit)) {
            if (pendingbreak_) return true;  // more spaces of the run at the break
            if (!fits(unit)) {
                pendingbreak_ = true;
                return true;
            }
            append(unit);
            return true;
        }
        if (pendingbreak_) {
            pendingbreak_ = false;
            trimspaces();
            if (!newline()) return false;
        }
        if (fits(unit)) {
            append(unit);
            return true;
        }
        // Break at the last run of spaces that follows a character of this line; the word
        // after it moves to the next line. Without one the word is longer than the line
        // and breaks between characters.
        const Text& t = current().t;
        std::size_t end = t.size();
        while (end > 0 && !f_.isspace(t[end - 1])) --end;  // one past the last space
        std::size_t start = end;
        while (start > 0 && f_.isspace(t[start - 1])) --start;
        if (end == 0 || start == 0) {
            if (!newline()) return false;
            append(unit);
            return true;
        }
        const Text moved = t.substr(end);
        cutline(start);
        if (!newline()) return false;
        for (Unit m : moved)
            if (!addword(m)) return false;
        return addword(unit);
    }
    // The block's size, the last line's width, and every line's left edge.
    void finish() {
        Line& last = current();
        if (stopped_) {
            // The line that did not fit was never started: the block ends with the line kept
            // last, whose trailing spacing the wrap has already removed.
            out_.size.y = trunc32(static_cast<double>(keptytop_) + static_cast<double>(f_.charh()) * o_.scaley);
        } else {
            out_.size.y = trunc32(static_cast<double>(ytop_) + static_cast<double>(f_.charh()) * o_.scaley);
            if (last.l > 0) last.l = trunc32(static_cast<double>(last.l) - static_cast<double>(f_.hspacing()) * o_.scalex);
        }
        out_.size.x = std::max(out_.size.x, last.l);
        const std::int32_t W = o_.wrapwidth.value_or(out_.size.x);
        for (Line& ln : out_.lines) {
            if (o_.align == Align::right)
                ln.left = sub32(W, ln.l);
            else if (o_.align == Align::center)
                ln.left = sub32(W / 2, ln.l / 2);
        }
        out_.size.y = sub32(out_.size.y, f_.vspacing());
    }
};

TextOptions drawoptions(int align, const std::optional<geom::Vector>& limits, int noscale, Wrap wrap) {
    const Scale s = drawingscale(noscale);
    TextOptions o = positionaloptions(align, limits, wrap);
    o.scalex = s.sx;
    o.scaley = s.sy;
    return o;
}

}  // namespace

TextLayout layouttext(const Font& font, std::u16string_view text, const TextOptions& options) {
    return Layouter<CodeMetrics>(CodeMetrics{font, breaksfor(options)}, options).run(text);
}

void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Canvas& canvas,
                platform::Colour colour) {
    Sink sink;
    sink.canvas = &canvas;
    sink.colour = colour;
    drawlines(font, layout, x, y, sink);
}

void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Pixmap& target,
                const pixel::Blend& blend) {
    Sink sink;
    sink.pixmap = &target;
    sink.blend = blend;
    drawlines(font, layout, x, y, sink);
}

void drawlayout(const Font& font, const TextLayout& layout, int x, int y, platform::Pixmap& window,
                std::int64_t originx, std::int64_t originy, const pixel::Blend& blend) {
    Sink sink;
    sink.pixmap = &window;
    sink.blend = blend;
    sink.originx = originx;
    sink.originy = originy;
    drawlines(font, layout, x, y, sink);
}

LayoutBounds layoutbounds(const Font& font, const TextLayout& layout, int x, int y) {
    LayoutBounds b;
    Sink sink;
    sink.bounds = &b;
    drawlines(font, layout, x, y, sink);
    return b;
}

geom::Vector Font::Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                        int render, int noscale, platform::Pixmap* target) {
    return Draw(text, x, y, align, limits, render, noscale, target, Wrap::characters);
}

geom::Vector Font::Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                        int render, int noscale, platform::Pixmap* target, Wrap wrapmode) {
    const TextLayout layout = layouttext(*this, text, drawoptions(align, limits, noscale, wrapmode));
    if (render != 0) drawlines(*this, layout, x, y, target ? pixmapsink(target) : screensink());
    return layout.size;
}

geom::Vector Font::Size(std::u16string_view text, std::optional<geom::Vector> limits) {
    return layouttext(*this, text, positionaloptions(LALIGN, limits)).size;
}


namespace {

// Moves v toward zero to a multiple of step (step != 0).
std::int32_t snap(std::int32_t v, std::int32_t step) {
    const std::int64_t q = static_cast<std::int64_t>(v) / step;
    return static_cast<std::int32_t>(q * step);
}

// Composites the drawn part of cell c (cols x rows from its top-left) into target at (x, y).
void drawglyph(const platform::CellImage& image, int c, const Font& f, platform::Pixmap& target,
               const pixel::Blend& blend, std::int32_t x, std::int32_t y) {
    if (c >= image.count()) return;
    const platform::Pixmap& cell = image.cell(c);
    // A font whose metrics exceed its cells draws only what the cells hold.
    const int cols = std::min<std::int32_t>(f.maxw, cell.width());
    const int rows = std::min<std::int32_t>(f.charh, cell.height());
    if (cols <= 0 || rows <= 0) return;
    if (static_cast<std::int64_t>(x) + cols <= 0 || x >= target.width() ||
        static_cast<std::int64_t>(y) + rows <= 0 || y >= target.height())
        return;
    if (f.usepixrgb == 0 && cols == cell.width() && rows == cell.height()) {
        pixel::blendpixmap(target, x, y, cell, 255, blend);
        return;
    }
    platform::Pixmap part(cols, rows, platform::PixelFormat::RGBA32, 4);
    for (int j = 0; j < cols; ++j)
        for (int k = 0; k < rows; ++k) {
            std::uint32_t p = cell.getargb(j, k);
            if (f.usepixrgb != 0) p = Font::getpixel(p, f.pixrgb);
            part.setargb(j, k, p);
        }
    pixel::blendpixmap(target, x, y, part, 255, blend);
}

// Adds the cells glyph c covers at (x, y) to `b`.
void addbounds(const Font& f, int c, std::int32_t x, std::int32_t y, LayoutBounds& b) {
    const platform::CellImage& image = *f.image;
    if (c >= image.count()) return;
    const platform::Pixmap& cell = image.cell(c);
    const int cols = std::min<std::int32_t>(f.maxw, cell.width());
    const int rows = std::min<std::int32_t>(f.charh, cell.height());
    if (cols <= 0 || rows <= 0) return;
    const std::int64_t x1 = std::int64_t{x} + cols, y1 = std::int64_t{y} + rows;
    if (b.empty()) {
        b = LayoutBounds{x, y, x1, y1};
        return;
    }
    b.x0 = std::min<std::int64_t>(b.x0, x);
    b.y0 = std::min<std::int64_t>(b.y0, y);
    b.x1 = std::max(b.x1, x1);
    b.y1 = std::max(b.y1, y1);
}

// Draws glyph c with its top-left at (x, y) into the sink.
void drawone(const Font& f, int c, std::int32_t x, std::int32_t y, const Sink& sink) {
    if (sink.bounds) {
        addbounds(f, c, x, y, *sink.bounds);
    } else if (sink.pixmap && (sink.originx != 0 || sink.originy != 0)) {
        // Placed in the window: a glyph whose place falls far outside it is not drawn (the
        // window is at most 32-bit wide, so a distance beyond that cannot reach it).
        const std::int64_t wx = std::int64_t{x} - sink.originx, wy = std::int64_t{y} - sink.originy;
        constexpr std::int64_t kFar = std::int64_t{1} << 31;
        if (wx <= -kFar || wx >= kFar || wy <= -kFar || wy >= kFar) return;
        drawglyph(*f.image, c, f, *sink.pixmap, sink.blend, static_cast<std::int32_t>(wx),
                  static_cast<std::int32_t>(wy));
    } else if (sink.pixmap)
        drawglyph(*f.image, c, f, *sink.pixmap, sink.blend, x, y);
    else if (sink.canvas)
        sink.canvas->drawcell(*f.image, c, static_cast<float>(x), static_cast<float>(y), sink.colour);
}

// Each line's origin is snapped toward zero to a multiple of stagger when it is set.
void drawlines(const Font& f, const TextLayout& layout, int x, int y, const Sink& sink) {
    if (!f.image || (!sink.pixmap && !sink.canvas && !sink.bounds)) return;
    for (const LayoutLine& ln : layout.lines) {
        std::int32_t lx = add32(x, ln.left), ly = add32(y, ln.y);
        if (f.stagger != 0) {
            lx = snap(lx, f.stagger);
            ly = snap(ly, f.stagger);
        }
        for (std::size_t k = 0; k < ln.t.size(); ++k)
            drawone(f, ln.t[k] & 0xFF, add32(lx, layout.glyphx[ln.first + k]), ly, sink);
    }
}

// Draws one line of glyphs into the sink; returns its width.
std::int32_t drawline(const Font& f, std::u16string_view text, int x, int y, int noscale, const Sink& sink) {
    if (f.stagger != 0) {
        x = snap(x, f.stagger);
        y = snap(y, f.stagger);
    }
    const Scale s = drawingscale(noscale);
    std::int32_t off = 0;
    for (char16_t unit : text) {
        const int c = unit & 0xFF;
        if (f.image) drawone(f, c, add32(x, off), y, sink);
        off = trunc32(static_cast<double>(off) + static_cast<double>(add32(f.hspacing, f.charw[c])) * s.sx);
    }
    return trunc32(static_cast<double>(off) - static_cast<double>(f.hspacing) * s.sx);
}

}  // namespace

int Font::line(std::u16string_view text, int x, int y, int noscale, platform::Pixmap* target) {
    return drawline(*this, text, x, y, noscale, target ? pixmapsink(target) : screensink());
}

void Font::setpixcolor(std::uint32_t argb) {
    pixrgb = argb;
    usepixrgb = 1;
}

void Font::clearpixcolor() { usepixrgb = 0; }

std::uint32_t Font::getpixel(std::uint32_t glyph, std::uint32_t colour) {
    const std::uint32_t alpha = std::min(glyph >> 24, colour >> 24);
    return (alpha << 24) | (colour & 0x00FFFFFFu);
}

}  // namespace font

// --- UTF-8 text on a UnicodeFont: the same layout, each glyph drawn from its page ---
namespace font {

UnicodeLayout layoutunicode(const UnicodeFont& font, std::string_view utf8, const TextOptions& options) {
    const std::u32string text = decodeutf8(utf8);
    UnicodeLayout out = Layouter<UnicodeMetrics>(UnicodeMetrics{font}, options).run(text);
    for (const UnicodeLine& line : out.lines)
        for (char32_t c : line.t) {
            if (font.glyph(c)) continue;
            ++out.missing;
            if (out.missingset.size() < 64 &&
                std::find(out.missingset.begin(), out.missingset.end(), c) == out.missingset.end())
                out.missingset.push_back(c);
        }
    return out;
}

namespace {

void drawunicodelines(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, const Sink& sink) {
    for (const UnicodeLine& ln : layout.lines) {
        const std::int32_t lx = add32(x, ln.left), ly = add32(y, ln.y);
        for (std::size_t k = 0; k < ln.t.size(); ++k) {
            const std::optional<GlyphRef> g = font.drawn(ln.t[k]);
            if (!g || g->page >= font.pages.size()) continue;
            const Font& page = *font.pages[g->page];
            if (page.image) drawone(page, g->code, add32(lx, layout.glyphx[ln.first + k]), ly, sink);
        }
    }
}

}  // namespace

void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Pixmap& target,
                 const pixel::Blend& blend) {
    Sink sink;
    sink.pixmap = &target;
    sink.blend = blend;
    drawunicodelines(font, layout, x, y, sink);
}

void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Pixmap& window,
                 std::int64_t originx, std::int64_t originy, const pixel::Blend& blend) {
    Sink sink;
    sink.pixmap = &window;
    sink.blend = blend;
    sink.originx = originx;
    sink.originy = originy;
    drawunicodelines(font, layout, x, y, sink);
}

LayoutBounds unicodebounds(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y) {
    LayoutBounds b;
    Sink sink;
    sink.bounds = &b;
    drawunicodelines(font, layout, x, y, sink);
    return b;
}

void setpixcolor(UnicodeFont& font, std::optional<std::uint32_t> argb) {
    for (const FontPtr& page : font.pages) {
        if (!page) continue;
        if (argb)
            page->setpixcolor(*argb);
        else
            page->clearpixcolor();
    }
}

void drawunicode(const UnicodeFont& font, const UnicodeLayout& layout, int x, int y, platform::Canvas& canvas,
                 platform::Colour colour) {
    Sink sink;
    sink.canvas = &canvas;
    sink.colour = colour;
    drawunicodelines(font, layout, x, y, sink);
}

}  // namespace font
