// Text layout and rasterising: measuring, wrapping per character or at words, aligning, and drawing
// lines of glyphs on screen or into pixmaps.
#include <font/font.h>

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

// A pixmap through the module's selected blend function (the described pixmap drawing).
Sink pixmapsink(platform::Pixmap* target) {
    Sink sink;
    sink.pixmap = target;
    sink.blend = pixel::selectedblend();
    return sink;
}

std::int32_t drawline(const Font& f, std::u16string_view text, int x, int y, int noscale, const Sink* sink);

geom::Vector layout(const Font& f, std::u16string_view text, int x, int y, int align,
                    std::optional<geom::Vector> limits, int noscale, const Sink* sink, Wrap wrapmode);

}  // namespace

geom::Vector Font::Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                        int render, int noscale, platform::Pixmap* target) {
    return Draw(text, x, y, align, limits, render, noscale, target, Wrap::characters);
}

geom::Vector Font::Draw(std::u16string_view text, int x, int y, int align, std::optional<geom::Vector> limits,
                        int render, int noscale, platform::Pixmap* target, Wrap wrapmode) {
    if (render == 0) return layout(*this, text, x, y, align, limits, noscale, nullptr, wrapmode);
    const Sink sink = target ? pixmapsink(target) : screensink();
    return layout(*this, text, x, y, align, limits, noscale, &sink, wrapmode);
}

geom::Vector Font::Draw(platform::Canvas& canvas, platform::Colour colour, std::u16string_view text, int x, int y,
                        int align, std::optional<geom::Vector> limits, Wrap wrapmode) {
    Sink sink;
    sink.canvas = &canvas;
    sink.colour = colour;
    return layout(*this, text, x, y, align, limits, 1, &sink, wrapmode);
}

geom::Vector Font::Draw(platform::Pixmap& target, const pixel::Blend& blend, std::u16string_view text, int x, int y,
                        int align, std::optional<geom::Vector> limits, Wrap wrapmode) {
    Sink sink;
    sink.pixmap = &target;
    sink.blend = blend;
    return layout(*this, text, x, y, align, limits, 1, &sink, wrapmode);
}

namespace {

// Lays `text` out and, when `sink` is given, draws each line into it.
geom::Vector layout(const Font& f, std::u16string_view text, int x, int y, int align,
                    std::optional<geom::Vector> limits, int noscale, const Sink* sink, Wrap wrapmode) {
    const auto& charw = f.charw;
    const std::int32_t charh = f.charh, hspacing = f.hspacing, vspacing = f.vspacing;
    const Scale s = drawingscale(noscale);
    geom::Vector result{};
    if (!f.image) return result;
    result.z = static_cast<std::int32_t>(static_cast<std::uint32_t>(text.size()));

    const bool words = wrapmode == Wrap::words;
    const bool haswidth = limits && limits->x != 0;
    std::int32_t ytop = 0, keptytop = 0;
    platform::List<lin> lines;
    auto current = lines.append(lin{});
    // Word mode: the current line's width before each of its characters (widths[k] is l
    // before t[k]), so a break at a space can give the line back its width at that point.
    std::vector<std::int32_t> widths;
    // Word mode: a run of spaces reached past the wrap width; the line breaks there as soon
    // as the next word starts.
    bool pendingbreak = false;
    bool stopped = false;

    const auto fits = [&](int c) {
        return !haswidth ||
               !(static_cast<double>(current->l) + static_cast<double>(charw[c]) * s.sx > static_cast<double>(limits->x));
    };
    // Cuts the current line back to its first n characters (word mode).
    const auto cutline = [&](std::size_t n) {
        current->t.resize(n);
        current->l = widths[n];
        widths.resize(n + 1);
    };
    // Drops the run of spaces that ends the current line (word mode).
    const auto trimspaces = [&] {
        std::size_t n = current->t.size();
        while (n > 0 && (current->t[n - 1] & 0xFF) == 32) --n;
        cutline(n);
    };
    // Ends the current line and starts the next; false when the height limit stops the layout.
    const auto newline = [&]() -> bool {
        keptytop = ytop;
        ytop = trunc32(static_cast<double>(ytop) + static_cast<double>(add32(vspacing, charh)) * s.sy);
        if (current->l > 0) current->l = trunc32(static_cast<double>(current->l) - static_cast<double>(hspacing) * s.sx);
        if (limits && limits->y != 0 &&
            static_cast<double>(ytop) + static_cast<double>(charh) * s.sy > static_cast<double>(limits->y)) {
            stopped = true;
            return false;
        }
        result.x = std::max(result.x, current->l);
        current = lines.append(lin{u"", 0, ytop});
        widths.assign(1, 0);
        return true;
    };
    const auto append = [&](char16_t unit) {
        const int c = unit & 0xFF;
        current->t.push_back(unit);
        current->l = trunc32(static_cast<double>(current->l) + static_cast<double>(add32(hspacing, charw[c])) * s.sx);
        if (words) widths.push_back(current->l);
    };
    // Lays out one character that is not a line break in word mode; false when stopped.
    const auto addword = [&](char16_t unit, const auto& self) -> bool {
        const int c = unit & 0xFF;
        if (c == 32) {
            if (pendingbreak) return true;  // more spaces of the run at the break
            if (!fits(c)) {
                pendingbreak = true;
                return true;
            }
            append(unit);
            return true;
        }
        if (pendingbreak) {
            pendingbreak = false;
            trimspaces();
            if (!newline()) return false;
        }
        if (fits(c)) {
            append(unit);
            return true;
        }
        // Break at the last run of spaces that follows a character of this line; the word
        // after it moves to the next line. Without one the word is longer than the line
        // and breaks between characters.
        const std::u16string& t = current->t;
        std::size_t end = t.size();
        while (end > 0 && (t[end - 1] & 0xFF) != 32) --end;  // one past the last space
        std::size_t start = end;
        while (start > 0 && (t[start - 1] & 0xFF) == 32) --start;
        if (end == 0 || start == 0) {
            if (!newline()) return false;
            append(unit);
            return true;
        }
        const std::u16string moved = t.substr(end);
        cutline(start);
        if (!newline()) return false;
        for (char16_t m : moved)
            if (!self(m, self)) return false;
        return self(unit, self);
    };

    std::size_t count = text.size();
    if (limits && limits->z > 0) count = std::min(count, static_cast<std::size_t>(limits->z));

    if (words) widths.assign(1, 0);
    for (std::size_t i = 0; i < count && !stopped; ++i) {
        const char16_t unit = text[i];
        const int c = unit & 0xFF;
        if (words) {
            if (islinebreak(c)) {
                if (pendingbreak) {
                    pendingbreak = false;
                    trimspaces();
                }
                newline();
            } else {
                addword(unit, addword);
            }
            continue;
        }
        const bool isbreak = islinebreak(c);
        const bool wrap = isbreak || !fits(c);
        if (wrap && !newline()) break;
        if (!isbreak) append(unit);
    }
    if (words && pendingbreak && !stopped) trimspaces();

    if (stopped) {
        // The line that did not fit was never started: the block ends with the line kept
        // last, whose trailing spacing the wrap has already removed.
        result.y = trunc32(static_cast<double>(keptytop) + static_cast<double>(charh) * s.sy);
    } else {
        result.y = trunc32(static_cast<double>(ytop) + static_cast<double>(charh) * s.sy);
        if (current->l > 0) current->l = trunc32(static_cast<double>(current->l) - static_cast<double>(hspacing) * s.sx);
    }
    result.x = std::max(result.x, current->l);

    if (sink) {
        const std::int32_t W = limits ? limits->x : result.x;
        for (const lin& ln : lines) {
            std::int32_t left = x;
            if (align == Font::RALIGN)
                left = add32(x, sub32(W, ln.l));
            else if (align == Font::CENTER)
                left = add32(x, sub32(W / 2, ln.l / 2));
            drawline(f, ln.t, left, add32(y, ln.y), noscale, sink);
        }
    }

    result.y = sub32(result.y, vspacing);
    return result;
}

}  // namespace

geom::Vector Font::Size(std::u16string_view text, std::optional<geom::Vector> limits) {
    return Draw(text, 0, 0, LALIGN, limits, 0, 1, nullptr);
}

geom::Vector Font::Size(std::u16string_view text, std::optional<geom::Vector> limits, Wrap wrapmode) {
    return Draw(text, 0, 0, LALIGN, limits, 0, 1, nullptr, wrapmode);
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

// Draws one line of glyphs into the sink (or only measures it when there is none).
std::int32_t drawline(const Font& f, std::u16string_view text, int x, int y, int noscale, const Sink* sink) {
    if (f.stagger != 0) {
        x = snap(x, f.stagger);
        y = snap(y, f.stagger);
    }
    const Scale s = drawingscale(noscale);
    std::int32_t off = 0;
    for (char16_t unit : text) {
        const int c = unit & 0xFF;
        if (f.image && sink) {
            const std::int32_t gx = add32(x, off);
            if (sink->pixmap)
                drawglyph(*f.image, c, f, *sink->pixmap, sink->blend, gx, y);
            else if (sink->canvas)
                sink->canvas->drawcell(*f.image, c, static_cast<float>(gx), static_cast<float>(y), sink->colour);
        }
        off = trunc32(static_cast<double>(off) + static_cast<double>(add32(f.hspacing, f.charw[c])) * s.sx);
    }
    return trunc32(static_cast<double>(off) - static_cast<double>(f.hspacing) * s.sx);
}

}  // namespace

int Font::line(std::u16string_view text, int x, int y, int noscale, platform::Pixmap* target) {
    const Sink sink = target ? pixmapsink(target) : screensink();
    return drawline(*this, text, x, y, noscale, &sink);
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
