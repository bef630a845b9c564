// The npm package's WebAssembly module: a flat C interface over the libraries, one exported
// function per operation, called by js/tessavo.mjs. Only plain numbers and addresses in
// module memory cross it; the JavaScript side checks the types of its arguments, and every
// decision about the values (names, flags, ranges, budgets) is the libraries' own.
//
// This unit is the core: images, compositing (the catalogue and the layer model), colour and
// factorisation. The fonts (fonts.cpp) are linked into the full build only, so the core
// carries no font readers, libpng, zlib or code pages.
//
// Errors (module.h): a function that fails returns its failure value (0 for an address, -1
// for a count) and leaves one sentence in tv_error().
#include "module.h"

#include <emscripten/emscripten.h>

#include <numbers/factor.h>
#include <io/error.h>
#include <pixel/blend.h>
#include <pixel/color.h>
#include <pixel/composite.h>
#include <pixel/layers.h>
#include <pixel/options.h>
#include <platform/pixmap.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo::js {
namespace {
std::string lasterror;
std::string lastfield;  // the setting a refusal names, when the library names one
int lastkind = 0;
}  // namespace

void clearerror() {
    lastkind = 0;
    lastfield.clear();
}
void fail(int kind, std::string message, std::string field) {
    lastkind = kind;
    lasterror = std::move(message);
    lastfield = std::move(field);
}
}  // namespace tessavo::js

using tessavo::js::guarded;

namespace {

// The results of the last call that returns a list (factors, divisors).
std::vector<std::uint64_t> results;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tv_error() { return tessavo::js::lasterror.c_str(); }
EMSCRIPTEN_KEEPALIVE int tv_errorkind() { return tessavo::js::lastkind; }
// The setting a refusal named ("max_height"), empty when none.
EMSCRIPTEN_KEEPALIVE const char* tv_errorfield() { return tessavo::js::lastfield.c_str(); }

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

}  // extern "C"
