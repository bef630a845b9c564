// The npm package's fonts, linked into its full build only (module.cpp is the core): .ift
// fonts, console fonts (PSF, .hex), the built-in font, layout and drawing into images.
#include "module.h"

#include <emscripten/emscripten.h>

#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>
#include <platform/pixmap.h>
#include <pixel/composite.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

using tessavo::js::guarded;

namespace {

// A font handle: the library's shared font.
struct FontHandle {
    font::FontPtr font;
};

std::u16string text16;  // the last string handed out (tv_text)

// The layout settings a caller may give are the font library's table of text options
// (font::kTextOptions): the JavaScript side reads its names and kinds when it loads and
// offers each row as an option of draw() (and of measure() where the row measures), named
// in camelCase ("max_height" is maxHeight), so a new option needs no edit here or there.

// The settings of the next tv_font_text call, filled option by option after tv_text_reset.
font::TextSettings pending;

const font::TextOptionInfo* textoption(int i) {
    return i >= 0 && static_cast<std::size_t>(i) < font::kTextOptions.size() ? &font::kTextOptions[static_cast<std::size_t>(i)]
                                                                          : nullptr;
}

// The codes to lay out: the text's UTF-16 code units themselves, or, under an encoding, the
// text (as UTF-8, unpaired surrogates U+FFFD) mapped into its code page.
std::u16string codesof(std::u16string_view text, const font::TextOptions& options) {
    if (options.encoding) return font::encodetext(io::toutf8(text), options).codes;
    return std::u16string(text);
}

}  // namespace

extern "C" {

// True when the bytes start like a PSF1 or PSF2 font (gzip-compressed too).
EMSCRIPTEN_KEEPALIVE int tv_ispsf(const std::uint8_t* bytes, std::size_t length) {
    return guarded(0, [&] { return font::ispsf({bytes, length}) ? 1 : 0; });
}
// --- fonts ---
// An .ift font from its bytes (the reader's own checks and budgets).
EMSCRIPTEN_KEEPALIVE FontHandle* tv_font_load(const std::uint8_t* bytes, std::size_t length) {
    return guarded<FontHandle*>(nullptr, [&] {
        auto stream = io::MemoryStream::view({bytes, length});
        return new FontHandle{font::Font::Read(*stream)};
    });
}
// The font built into the game ("font_data/mentor.ift").
EMSCRIPTEN_KEEPALIVE FontHandle* tv_font_builtin() {
    return guarded<FontHandle*>(nullptr, [&] {
        for (const auto& r : io::embeddedresources())
            if (std::string_view(r.name) == "font_data/mentor.ift") {
                auto stream = io::MemoryStream::view(r.bytes);
                return new FontHandle{font::Font::Read(*stream)};
            }
        throw io::RuntimeError("the built-in font is missing from this build");
    });
}
// A console font from its bytes: kind 1 PSF (1 or 2, gzip too), 2 Unifont .hex; `name` stands
// for the file in messages and names the font; `encoding` is the code page of the 256 codes.
EMSCRIPTEN_KEEPALIVE FontHandle* tv_font_import(int kind, const std::uint8_t* bytes, std::size_t length, const char* name,
                                                std::size_t namelength, const char* encoding, std::size_t encodinglength) {
    return guarded<FontHandle*>(nullptr, [&] {
        const std::string file(name, namelength);
        const font::CodePage page(std::string_view(encoding, encodinglength));
        const std::span<const std::uint8_t> data{bytes, length};
        if (length > font::kConsoleMaxFileBytes)
            throw io::RuntimeError(file + ": the file is larger than the 64 MiB budget");
        font::ConsoleImport r;
        if (kind == 1)
            r = font::consolefont(font::readpsf(data, file), page, file);
        else
            r = font::importhex(data, file, page);
        return new FontHandle{r.font};
    });
}
// 1 when the code page exists (iconv knows it and it is single-byte), else 0 with its error.
EMSCRIPTEN_KEEPALIVE int tv_codepage_check(const char* name, std::size_t length) {
    return guarded(0, [&] {
        font::CodePage page(std::string_view(name, length));
        return 1;
    });
}
EMSCRIPTEN_KEEPALIVE void tv_font_free(FontHandle* f) { delete f; }
// The metrics: charh, maxw, base, top, hspacing, vspacing, height(), stagger, then the 256
// advance widths.
EMSCRIPTEN_KEEPALIVE void tv_font_metrics(const FontHandle* h, std::int32_t* out) {
    const font::Font& f = *h->font;
    const std::int32_t m[] = {f.charh, f.maxw, f.base, f.top, f.hspacing, f.vspacing, f.height(), f.stagger};
    std::memcpy(out, m, sizeof m);
    std::memcpy(out + 8, f.charw.data(), sizeof f.charw);
}
// The font's name (0) or author (1) as UTF-16 in tv_text(); returns its length.
EMSCRIPTEN_KEEPALIVE int tv_font_string(const FontHandle* h, int which) {
    text16 = which == 0 ? h->font->name : h->font->author;
    return static_cast<int>(text16.size());
}
EMSCRIPTEN_KEEPALIVE const char16_t* tv_text() { return text16.data(); }

// The text options: their count, each one's name and kind as the package takes it (0 text:
// a choice or a code page; 1 whole number; 2 flag), and whether measuring takes it.
EMSCRIPTEN_KEEPALIVE int tv_textfield_count() { return static_cast<int>(font::kTextOptions.size()); }
EMSCRIPTEN_KEEPALIVE const char* tv_textfield_name(int i) { return textoption(i) ? textoption(i)->name : ""; }
EMSCRIPTEN_KEEPALIVE int tv_textfield_kind(int i) {
    const font::TextOptionInfo* o = textoption(i);
    if (!o) return -1;
    switch (o->kind) {
        case font::TextOptionKind::integer: return 1;
        case font::TextOptionKind::flag: return 2;
        case font::TextOptionKind::choice:
        case font::TextOptionKind::codepage: return 0;
    }
    return -1;
}
EMSCRIPTEN_KEEPALIVE int tv_textfield_measures(int i) { return textoption(i) && textoption(i)->measures ? 1 : 0; }
// The settings of the next tv_font_text back to every option's default.
EMSCRIPTEN_KEEPALIVE void tv_text_reset() { pending = font::TextSettings{}; }
EMSCRIPTEN_KEEPALIVE void tv_text_set_text(int i, const char* text, std::size_t length) {
    if (const font::TextOptionInfo* o = textoption(i); o && o->settext) o->settext(pending, std::string(text, length));
}
// A whole number beyond 64 bits is held at the nearest end, which the library refuses or
// reads as its own.
EMSCRIPTEN_KEEPALIVE void tv_text_set_number(int i, double value) {
    const std::int64_t v = !(value >= -9.2e18) ? std::numeric_limits<std::int64_t>::min()
                           : value > 9.2e18    ? std::numeric_limits<std::int64_t>::max()
                                               : static_cast<std::int64_t>(value);
    if (const font::TextOptionInfo* o = textoption(i); o && o->setinteger) o->setinteger(pending, v);
}
EMSCRIPTEN_KEEPALIVE void tv_text_set_flag(int i, int value) {
    if (const font::TextOptionInfo* o = textoption(i); o && o->setflag) o->setflag(pending, value != 0);
}

// Lays `length` UTF-16 code units of text out under the pending settings; writes (width,
// height, code units) into out. With `image`, also draws it at
// (x, y) through the normal blend, in `color` (ARGB) when `recolor`, else in the glyphs' own
// colours: only the glyph cells are touched, so the cost follows the glyphs drawn.
EMSCRIPTEN_KEEPALIVE int tv_font_text(const FontHandle* h, platform::Pixmap* image, const void* text, std::size_t length,
                                      int x, int y, int recolor, std::uint32_t color, std::int32_t* out) {
    return guarded(-1, [&] {
        font::TextOptions options;
        try {
            options = font::maketextoptions(pending);
        } catch (const font::TextOptionError& e) {
            tessavo::js::fail(1, e.what(), e.field());
            throw tessavo::js::Recorded{};
        }
        const std::u16string codes = codesof({static_cast<const char16_t*>(text), length}, options);
        font::Font& f = *h->font;
        const font::TextLayout layout = font::layouttext(f, codes, options);
        if (image) {
            const std::uint32_t kept = f.pixrgb;
            const std::int32_t keptuse = f.usepixrgb;
            if (recolor) f.setpixcolor(color);
            try {
                font::drawlayout(f, layout, x, y, *image, pixel::Blend{});
            } catch (...) {
                f.pixrgb = kept;
                f.usepixrgb = keptuse;
                throw;
            }
            f.pixrgb = kept;
            f.usepixrgb = keptuse;
        }
        out[0] = layout.size.x;
        out[1] = layout.size.y;
        out[2] = layout.size.z;
        return 0;
    });
}

}  // extern "C"
