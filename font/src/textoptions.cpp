// Text options as front ends give them, parsed and checked once: alignment names, limits,
// the encoding, and the size of a picture of text.
#include <font/codepage.h>
#include <font/font.h>

#include <io/error.h>
#include <pixel/rows.h>
#include <io/text.h>

#include <algorithm>
#include <array>
#include <optional>
#include <charconv>
#include <climits>

#include "textcanvas.h"

namespace font {

Align parsealign(std::string_view name) {
    if (name == "left") return Align::left;
    if (name == "right") return Align::right;
    if (name == "center" || name == "centre") return Align::center;
    throw io::RuntimeError("unknown alignment \"" + io::printable(name) + "\" (left, right or center)");
}

Align aligncode(int align) {
    if (align == static_cast<int>(Align::right)) return Align::right;
    if (align == static_cast<int>(Align::center)) return Align::center;
    return Align::left;
}

TextOptions positionaloptions(int align, const std::optional<geom::Vector>& limits, Wrap wrap) {
    TextOptions o;
    o.align = aligncode(align);
    if (limits) {
        o.wrapwidth = limits->x;
        if (limits->y != 0) o.maxheight = limits->y;
        if (limits->z > 0) o.maxchars = limits->z;
    }
    o.wrap = wrap;
    return o;
}

const char* alignname(Align align) {
    switch (align) {
        case Align::right: return "right";
        case Align::center: return "center";
        default: return "left";
    }
}

TextOptions maketextoptions(const TextSettings& in) {
    TextOptions o;
    try {
        o.align = parsealign(in.align);
    } catch (const io::RuntimeError& e) {
        throw TextOptionError("align", e.what());
    }
    if (in.wrap < 0) throw TextOptionError("wrap", "wrap width " + std::to_string(in.wrap) + " is negative (0: no wrapping)");
    if (in.wrap > INT_MAX)
        throw TextOptionError("wrap", "wrap width " + std::to_string(in.wrap) + " is over " + std::to_string(INT_MAX));
    if (in.maxheight < 0)
        throw TextOptionError("max_height", "height limit " + std::to_string(in.maxheight) + " is negative (0: none)");
    if (in.maxheight > INT_MAX)
        throw TextOptionError("max_height",
                              "height limit " + std::to_string(in.maxheight) + " is over " + std::to_string(INT_MAX));
    if (in.maxchars < INT_MIN || in.maxchars > INT_MAX)
        throw TextOptionError("max_chars",
                              "character limit " + std::to_string(in.maxchars) + " is outside the int range");
    // Any limit makes the wrap width given, 0 when only another limit is set; that width is
    // what the lines align within (0: on the drawing point), as the positional form has it.
    if (in.wrap != 0 || in.maxheight != 0 || in.maxchars != 0) o.wrapwidth = static_cast<std::int32_t>(in.wrap);
    if (in.maxheight != 0) o.maxheight = static_cast<std::int32_t>(in.maxheight);
    if (in.maxchars != 0) o.maxchars = static_cast<std::int32_t>(in.maxchars);
    o.wrap = in.words ? Wrap::words : Wrap::characters;
    if (!in.encoding.empty()) {
        try {
            const CodePage page(in.encoding);  // refuses a name iconv does not know, or a multi-byte one
            o.encoding = page.name();
        } catch (const io::RuntimeError& e) {
            throw TextOptionError("encoding", e.what());
        }
    }
    return o;
}

EncodedText encodetext(std::string_view utf8, const TextOptions& options) {
    if (options.encoding) return encodetext(utf8, CodePage(*options.encoding), 0);
    if (utf8.size() > kMaxEncodedText)
        throw io::RuntimeError("a text of " + std::to_string(utf8.size()) + " bytes is longer than the " +
                               std::to_string(kMaxEncodedText) + " a text may have");
    EncodedText out;
    out.codes = io::fromutf8(utf8);
    return out;
}

void checkpicturesize(std::int64_t w, std::int64_t h) {
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        throw io::RuntimeError("the picture would be " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels; the limit is " + std::to_string(kMaxPictureSide) + " a side and " +
                               std::to_string(kMaxPicturePixels) + " pixels");
}

TextPicture textpicture(const Font& font, std::u16string_view text, const TextOptions& options) {
    TextPicture p;
    p.layout = layouttext(font, text, options);
    const geom::Vector measured = p.layout.size;
    const std::optional<std::int32_t>& wrapwidth = options.wrapwidth;
    std::int64_t width = std::max(1, measured.x);
    if (wrapwidth && *wrapwidth == 0 && options.align != Align::left) {
        // A wrap width of 0 aligns the lines on x itself: the picture starts where they do.
        p.x = options.align == Align::right ? measured.x : measured.x / 2;
    } else if (wrapwidth && *wrapwidth > 0 && options.align != Align::left) {
        width = std::max<std::int64_t>(width, *wrapwidth);
    }
    // The block's last line is charh high; the measure leaves out its vspacing.
    std::int64_t height = std::max<std::int64_t>(1, std::int64_t{measured.y} + font.vspacing);
    // The ink of the glyphs as drawn, which may reach past the advances (an italic's overhang,
    // cells wider than their advance): the picture grows to hold all of it.
    std::int64_t left = 0, top = 0, right = width, bottom = height;
    if (font.image) {
        const int cols = std::min(font.maxw, font.image->cellwidth()), rows = std::min(font.charh, font.image->cellheight());
        std::array<std::optional<std::array<int, 4>>, 256> ink{};  // per code: x0, y0, x1, y1 (exclusive), once
        std::array<bool, 256> seen{};
        const auto inkof = [&](int c) -> const std::optional<std::array<int, 4>>& {
            if (!seen[static_cast<std::size_t>(c)] && c < font.image->count()) {
                seen[static_cast<std::size_t>(c)] = true;
                const platform::Pixmap& cell = font.image->cell(c);
                std::array<int, 4> box{cols, rows, 0, 0};
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < cols; ++x)
                        if ((cell.getargb(x, y) >> 24) != 0)
                            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
                if (box[2] > box[0]) ink[static_cast<std::size_t>(c)] = box;
            }
            return ink[static_cast<std::size_t>(c)];
        };
        for (const LayoutLine& line : p.layout.lines)
            for (std::size_t k = 0; k < line.t.size(); ++k) {
                const auto& box = inkof(line.t[k] & 0xFF);
                if (!box) continue;
                const std::int64_t gx = std::int64_t{p.x} + line.left + p.layout.glyphx[line.first + k], gy = line.y;
                left = std::min(left, gx + (*box)[0]);
                top = std::min(top, gy + (*box)[1]);
                right = std::max(right, gx + (*box)[2]);
                bottom = std::max(bottom, gy + (*box)[3]);
            }
    }
    p.x = static_cast<int>(p.x - left);
    p.y = static_cast<int>(-top);
    p.width = right - left;
    p.height = bottom - top;
    return p;
}

platform::Pixmap rendertext(const Font& font, const TextPicture& picture, std::int64_t w, std::int64_t h,
                            std::uint32_t background, const pixel::Blend& blend) {
    platform::Pixmap canvas = textcanvas::filled(w, h, background);
    drawlayout(font, picture.layout, picture.x, picture.y, canvas, blend);
    return canvas;
}

platform::Pixmap rendertext(const Font& font, const TextPicture& picture, std::int64_t w, std::int64_t h,
                            std::uint32_t background, const pixel::Blend& blend, PictureAlpha alpha) {
    platform::Pixmap canvas = rendertext(font, picture, w, h, textcanvas::premultiplied(background), blend);
    if (alpha == PictureAlpha::straight) textcanvas::straighten(canvas, background);
    return canvas;
}

platform::Pixmap enlargepicture(const platform::Pixmap& p, int n) {
    if (n < 1 || n > kMaxZoom)
        throw io::RuntimeError("zoom " + std::to_string(n) + " is outside 1.." + std::to_string(kMaxZoom));
    checkpicturesize(std::int64_t{p.width()} * n, std::int64_t{p.height()} * n);
    platform::Pixmap big(p.width() * n, p.height() * n, platform::PixelFormat::RGBA32, 4);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setargb(x, y, p.getargb(x / n, y / n));
    return big;
}

std::pair<int, int> parsepicturesize(std::string_view text) {
    auto bad = [&] {
        return io::RuntimeError("expected WxH with 1.." + std::to_string(kMaxPictureSide) + " each, not \"" +
                                io::printable(text) + "\"");
    };
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) throw bad();
    int w = 0, h = 0;
    const std::string_view ws = text.substr(0, x), hs = text.substr(x + 1);
    auto [pw, ew] = std::from_chars(ws.data(), ws.data() + ws.size(), w);
    auto [ph, eh] = std::from_chars(hs.data(), hs.data() + hs.size(), h);
    if (ws.empty() || hs.empty() || ew != std::errc() || eh != std::errc() || pw != ws.data() + ws.size() ||
        ph != hs.data() + hs.size() || w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide)
        throw bad();
    return {w, h};
}

}  // namespace font
