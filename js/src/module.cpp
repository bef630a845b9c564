// The npm package's WebAssembly module: a flat C interface over the libraries, one exported
// function per operation, called by js/tessavo.mjs. Only plain numbers and addresses in
// module memory cross it; the JavaScript side checks the types of its arguments, and every
// decision about the values (names, flags, ranges, budgets) is the libraries' own.
//
// Errors: a function that fails returns its failure value (0 for an address, -1 for a count)
// and leaves one sentence in tv_error(); its kind in tv_errorkind() (1: a value out of range
// or unusable, the JavaScript RangeError; 2: out of memory). No exception leaves the module.
#include <emscripten/emscripten.h>

#include <font/codepage.h>
#include <font/console.h>
#include <font/font.h>
#include <numbers/factor.h>
#include <io/error.h>
#include <io/stream.h>
#include <io/text.h>
#include <pixel/blend.h>
#include <pixel/color.h>
#include <pixel/composite.h>
#include <pixel/layers.h>
#include <pixel/options.h>
#include <platform/pixmap.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string lasterror;
std::string lastfield;  // the setting a refusal names, when the library names one
int lastkind = 0;

void fail(int kind, std::string message, std::string field = {}) {
    lastkind = kind;
    lasterror = std::move(message);
    lastfield = std::move(field);
}

// Runs body; an exception becomes the error record and `failed` the result.
template <class T, class F>
T guarded(T failed, F&& body) {
    try {
        lastkind = 0;
        lastfield.clear();
        return body();
    } catch (const std::bad_alloc&) {
        fail(2, "out of memory");
    } catch (const font::TextOptionError& e) {
        fail(1, e.what(), e.field());
    } catch (const std::exception& e) {
        fail(1, e.what());
    } catch (...) {
        fail(1, "unknown failure");
    }
    return failed;
}

// A font handle: the library's shared font.
struct FontHandle {
    font::FontPtr font;
};

// The results of the last call that returns a list (factors, divisors, text measures).
std::vector<std::uint64_t> results;
std::u16string text16;

// The layout settings a caller may give, one row per field of font::TextSettings, named as
// the library's refusals name them (TextOptionError::field()). The JavaScript side reads this
// list when it loads and offers each row as an option of measure() and draw() (camelCase:
// "max_height" is maxHeight), so a new setting is a field there and a row here.
enum class FieldKind { text = 0, number = 1, flag = 2 };
struct TextField {
    std::string_view name;
    FieldKind kind;
    std::string font::TextSettings::*text = nullptr;
    std::int64_t font::TextSettings::*number = nullptr;
    bool font::TextSettings::*flag = nullptr;
};
const TextField kTextFields[] = {
    {"align", FieldKind::text, &font::TextSettings::align},
    {"wrap", FieldKind::number, nullptr, &font::TextSettings::wrap},
    {"max_height", FieldKind::number, nullptr, &font::TextSettings::maxheight},
    {"max_chars", FieldKind::number, nullptr, &font::TextSettings::maxchars},
    {"words", FieldKind::flag, nullptr, nullptr, &font::TextSettings::words},
    {"encoding", FieldKind::text, &font::TextSettings::encoding},
};
constexpr std::size_t kTextFieldCount = sizeof kTextFields / sizeof kTextFields[0];

// The settings of the next tv_font_text call, filled field by field after tv_text_reset.
font::TextSettings pending;

const TextField* textfield(int i) {
    return i >= 0 && static_cast<std::size_t>(i) < kTextFieldCount ? &kTextFields[static_cast<std::size_t>(i)] : nullptr;
}

// The codes to lay out: the text's UTF-16 code units themselves, or, under an encoding, the
// text (as UTF-8, unpaired surrogates U+FFFD) mapped into its code page.
std::u16string codesof(std::u16string_view text, const font::TextOptions& options) {
    if (options.encoding) return font::encodetext(io::toutf8(text), options).codes;
    return std::u16string(text);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tv_error() { return lasterror.c_str(); }
EMSCRIPTEN_KEEPALIVE int tv_errorkind() { return lastkind; }

// --- images: RGBA pixmaps (rows packed: 4 bytes a pixel, width x 4 a row) ---
EMSCRIPTEN_KEEPALIVE platform::Pixmap* tv_image_new(int width, int height) {
    return guarded<platform::Pixmap*>(nullptr, [&] {
        if (width < 0 || height < 0) throw std::invalid_argument("a size is negative");
        platform::pixmapbytes(width, height);  // the pixmap budget, checked before allocating
        return new platform::Pixmap(width, height);
    });
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* tv_image_pixels(platform::Pixmap* p) { return p->data(); }
EMSCRIPTEN_KEEPALIVE void tv_image_free(platform::Pixmap* p) { delete p; }

// --- compositing ---
EMSCRIPTEN_KEEPALIVE int tv_blend_count() { return static_cast<int>(pixel::blendmodes().size()); }
// The full name of member i ("blendmultiply"), NUL-terminated (the table's views are literals).
EMSCRIPTEN_KEEPALIVE const char* tv_blend_name(int i) { return pixel::blendmodes()[static_cast<std::size_t>(i)].name.data(); }
// The member index of a name as the command line reads it for the catalogue's compositing
// (prefix optional, any case, the aliases of members); -1 with the library's message,
// suggestions included, when unknown (a W3C mode's name says it is one: tv_layermode_lookup
// takes it).
EMSCRIPTEN_KEEPALIVE int tv_blend_lookup(const char* name, std::size_t length) {
    return guarded(-1, [&] {
        const pixel::BlendFunction fn = pixel::catalogueblendbyname(std::string_view(name, length));
        const auto modes = pixel::blendmodes();
        for (std::size_t i = 0; i < modes.size(); ++i)
            if (modes[i].function == fn) return static_cast<int>(i);
        throw std::invalid_argument("not in the catalogue");
    });
}
// Channel flags from text ("argb", "0x0c", "12") or from a whole number; -100 on failure.
EMSCRIPTEN_KEEPALIVE int tv_flags_text(const char* text, std::size_t length) {
    return guarded(-100, [&] { return pixel::blendflags(std::string_view(text, length)); });
}
EMSCRIPTEN_KEEPALIVE int tv_flags_number(double value) {
    return guarded(-100, [&] {
        if (!(value >= -9.2e18 && value <= 9.2e18)) return pixel::blendflags(std::string_view(std::to_string(value)));
        return pixel::blendflags(static_cast<long long>(value));
    });
}
// Composites src onto dst with src's top-left at (x, y), clipped, in place (src may be dst).
EMSCRIPTEN_KEEPALIVE int tv_composite(platform::Pixmap* dst, const platform::Pixmap* src, int x, int y, int mode,
                                      int opacity, int flags) {
    return guarded(-1, [&] {
        const pixel::Blend blend{pixel::blendmodes()[static_cast<std::size_t>(mode)].function, flags};
        pixel::blendpixmap(*dst, x, y, *src, opacity, blend);
        return 0;
    });
}
// A colour in hex ("#RRGGBB" with rgb set, else "#AARRGGBB"); 0 with the error set when refused
// (tv_errorkind() tells a refusal from black).
EMSCRIPTEN_KEEPALIVE std::uint32_t tv_hexcolour(const char* text, std::size_t length, int rgb) {
    return guarded<std::uint32_t>(0, [&] {
        return pixel::hexcolour(std::string_view(text, length), rgb ? pixel::HexColour::rgb : pixel::HexColour::argb);
    });
}
// True when the bytes start like a PSF1 or PSF2 font (gzip-compressed too).
EMSCRIPTEN_KEEPALIVE int tv_ispsf(const std::uint8_t* bytes, std::size_t length) {
    return guarded(0, [&] { return font::ispsf({bytes, length}) ? 1 : 0; });
}
// One ARGB pixel onto another.
EMSCRIPTEN_KEEPALIVE std::uint32_t tv_composite_pixel(std::uint32_t src, std::uint32_t dst, int mode, int opacity,
                                                      int flags) {
    return pixel::compositeargb(src, dst, opacity, pixel::Blend{pixel::blendmodes()[static_cast<std::size_t>(mode)].function, flags});
}

// --- the layer model (pixel/layers.h) ---
// A blend mode of the layer model from its name (W3C modes, aliases, catalogue members): the
// mode's place among pixel::LayerMode (0..15), or kLayerMember + the member's index; -1 with
// the library's message when unknown.
constexpr int kLayerMember = 256;
EMSCRIPTEN_KEEPALIVE int tv_layermode_lookup(const char* name, std::size_t length) {
    return guarded(-1, [&] {
        const pixel::Layering how = pixel::layermodebyname(std::string_view(name, length));
        if (!how.member) return static_cast<int>(how.mode);
        const auto modes = pixel::blendmodes();
        for (std::size_t i = 0; i < modes.size(); ++i)
            if (modes[i].function == how.member) return kLayerMember + static_cast<int>(i);
        throw std::invalid_argument("not in the catalogue");
    });
}
// An operator from its name: its place among pixel::LayerOperator; -1 with the message.
EMSCRIPTEN_KEEPALIVE int tv_layerop_lookup(const char* name, std::size_t length) {
    return guarded(-1, [&] { return static_cast<int>(pixel::layeroperatorbyname(std::string_view(name, length))); });
}
}  // extern "C"

namespace {
pixel::Layering layering(int mode, int op, int opacity, int premultiplied) {
    pixel::Layering how;
    if (mode >= kLayerMember)
        how.member = pixel::blendmodes()[static_cast<std::size_t>(mode - kLayerMember)].function;
    else
        how.mode = static_cast<pixel::LayerMode>(mode);
    how.op = static_cast<pixel::LayerOperator>(op);
    how.opacity = opacity;
    how.premultiplied = premultiplied != 0;
    return how;
}
}  // namespace

extern "C" {
// Composites src onto dst by the layer model, src's top-left at (x, y), clipped, in place.
EMSCRIPTEN_KEEPALIVE int tv_composite_layers(platform::Pixmap* dst, const platform::Pixmap* src, int x, int y,
                                             int mode, int op, int opacity, int premultiplied) {
    return guarded(-1, [&] {
        pixel::compositelayerpixmap(*dst, x, y, *src, layering(mode, op, opacity, premultiplied), 1);
        return 0;
    });
}
// One ARGB pixel onto another by the layer model; 0 with the error set when refused
// (tv_errorkind() tells a refusal from transparent black).
EMSCRIPTEN_KEEPALIVE std::uint32_t tv_composite_layer_pixel(std::uint32_t src, std::uint32_t dst, int mode, int op,
                                                            int opacity, int premultiplied) {
    return guarded<std::uint32_t>(0, [&] { return pixel::compositelayer(src, dst, layering(mode, op, opacity, premultiplied)); });
}

// --- colour ---
EMSCRIPTEN_KEEPALIVE int tv_model_count() { return static_cast<int>(pixel::kModelCount); }
EMSCRIPTEN_KEEPALIVE const char* tv_model_name(int i) { return pixel::kModels[i].name.data(); }
EMSCRIPTEN_KEEPALIVE int tv_model_components(int i) { return pixel::kModels[i].components; }
// A model's place in the table from its name as people type it (any letter case); -1 with
// the library's message when unknown.
EMSCRIPTEN_KEEPALIVE int tv_model_lookup(const char* name, std::size_t length) {
    return guarded(-1, [&] {
        const pixel::Model m = pixel::findmodel(std::string_view(name, length));
        for (std::size_t i = 0; i < pixel::kModelCount; ++i)
            if (pixel::kModels[i].model == m) return static_cast<int>(i);
        throw std::invalid_argument("not in the table");
    });
}
// Converts `count` interleaved colours; returns count, or -1.
EMSCRIPTEN_KEEPALIVE int tv_convert(int from, int to, const float* in, std::size_t count, float* out) {
    return guarded(-1, [&] {
        const auto f = pixel::kModels[from].model, t = pixel::kModels[to].model;
        const std::size_t nin = count * static_cast<std::size_t>(pixel::components(f));
        const std::size_t nout = count * static_cast<std::size_t>(pixel::components(t));
        return static_cast<int>(pixel::convertcolors(f, t, {in, nin}, {out, nout}));
    });
}
EMSCRIPTEN_KEEPALIVE void tv_color_from_ints(int r, int g, int b, float* out) {
    const pixel::Color c = pixel::colorfromints(r, g, b);
    std::memcpy(out, c.data(), sizeof c);
}
EMSCRIPTEN_KEEPALIVE void tv_color_from_pixel(std::uint32_t argb, float* out) {
    const pixel::Color c = pixel::colorfrompixel(argb);
    std::memcpy(out, c.data(), sizeof c);
}
EMSCRIPTEN_KEEPALIVE std::int32_t tv_color_to_pixel(const float* in) {
    pixel::Color c;
    std::memcpy(c.data(), in, sizeof c);
    return pixel::colortopixel(c);
}
EMSCRIPTEN_KEEPALIVE void tv_color_to_ints(const float* in, std::int32_t* out) {
    pixel::Color c;
    std::memcpy(c.data(), in, sizeof c);
    const auto v = pixel::colortoints(c);
    for (int i = 0; i < 3; ++i) out[i] = v[static_cast<std::size_t>(i)];
}
EMSCRIPTEN_KEEPALIVE void tv_color_to_bytes(const float* in, std::uint8_t* out) {
    pixel::Color c;
    std::memcpy(c.data(), in, sizeof c);
    const auto v = pixel::colortobytes(c);
    std::memcpy(out, v.data(), 3);
}

// --- factorisation: results in tv_numbers() ---
EMSCRIPTEN_KEEPALIVE int tv_isprime(std::uint64_t n) { return numbers::isprime64(n) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int tv_primefactors(std::uint64_t n) {
    return guarded(-1, [&] {
        numbers::primefactors64(n, results);
        return static_cast<int>(results.size());
    });
}
EMSCRIPTEN_KEEPALIVE int tv_divisors(std::uint64_t n) {
    return guarded(-1, [&] {
        results = numbers::divisors64(n);
        return static_cast<int>(results.size());
    });
}
EMSCRIPTEN_KEEPALIVE std::int64_t tv_pickfactor(std::int64_t n) { return numbers::pickfactor(n); }
EMSCRIPTEN_KEEPALIVE const std::uint64_t* tv_numbers() { return results.data(); }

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

// The layout settings: their count, each one's name and kind (0 text, 1 whole number, 2 flag).
EMSCRIPTEN_KEEPALIVE int tv_textfield_count() { return static_cast<int>(kTextFieldCount); }
EMSCRIPTEN_KEEPALIVE const char* tv_textfield_name(int i) { return textfield(i) ? textfield(i)->name.data() : ""; }
EMSCRIPTEN_KEEPALIVE int tv_textfield_kind(int i) { return textfield(i) ? static_cast<int>(textfield(i)->kind) : -1; }
// The setting a refusal named ("max_height"), empty when none: the caller's own name for it
// is the row of the same name.
EMSCRIPTEN_KEEPALIVE const char* tv_errorfield() { return lastfield.c_str(); }
// The settings of the next tv_font_text back to their defaults.
EMSCRIPTEN_KEEPALIVE void tv_text_reset() { pending = font::TextSettings{}; }
EMSCRIPTEN_KEEPALIVE void tv_text_set_text(int i, const char* text, std::size_t length) {
    if (const TextField* f = textfield(i); f && f->text) (pending.*(f->text)).assign(text, length);
}
// A whole number beyond 64 bits is held at the nearest end, which every limit refuses or
// reads as its own.
EMSCRIPTEN_KEEPALIVE void tv_text_set_number(int i, double value) {
    const std::int64_t v = !(value >= -9.2e18) ? std::numeric_limits<std::int64_t>::min()
                           : value > 9.2e18    ? std::numeric_limits<std::int64_t>::max()
                                               : static_cast<std::int64_t>(value);
    if (const TextField* f = textfield(i); f && f->number) pending.*(f->number) = v;
}
EMSCRIPTEN_KEEPALIVE void tv_text_set_flag(int i, int value) {
    if (const TextField* f = textfield(i); f && f->flag) pending.*(f->flag) = value != 0;
}

// Lays `length` UTF-16 code units of text out under the pending settings; writes (width,
// height, code units) into out. With `image`, also draws it at
// (x, y) through the normal blend, in `color` (ARGB) when `recolor`, else in the glyphs' own
// colours: only the glyph cells are touched, so the cost follows the glyphs drawn.
EMSCRIPTEN_KEEPALIVE int tv_font_text(const FontHandle* h, platform::Pixmap* image, const void* text, std::size_t length,
                                      int x, int y, int recolor, std::uint32_t color, std::int32_t* out) {
    return guarded(-1, [&] {
        const font::TextOptions options = font::maketextoptions(pending);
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
