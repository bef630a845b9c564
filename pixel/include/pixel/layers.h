// Compositing transparent layers by the W3C rule (Compositing and Blending Level 1), the
// model of browsers' canvas and CSS, PDF, pixman, cairo and Skia. It stands beside the
// catalogue's own compositing (composite.h), which is unchanged and stays the default of
// the game, the fonts and the tools.
//
// The rule, for a source layer (colour Cs, alpha as) over a backdrop (Cb, ab), colours
// straight (not premultiplied) and in 0..1:
//   1. blending:    Cs' = (1 - ab) Cs + ab B(Cb, Cs)
//   2. compositing: co = as Fa Cs' + ab Fb Cb,  ao = as Fa + ab Fb   (co premultiplied)
// with B the blend mode and Fa, Fb the operator's fractions:
//   clear 0, 0            copy 1, 0              destination 0, 1
//   source-over 1, 1-as   destination-over 1-ab, 1
//   source-in ab, 0       destination-in 0, as
//   source-out 1-ab, 0    destination-out 0, 1-as
//   source-atop ab, 1-as  destination-atop 1-ab, as
//   xor 1-ab, 1-as        lighter (plus-lighter): co = min(1, as Cs' + ab Cb), ao = min(1, as + ab)
// The result's straight colour is co / ao, and transparent black (0, 0, 0, 0) where ao = 0.
//
// Blend modes B: the 16 of the W3C text (normal, multiply, screen, overlay, darken, lighten,
// color-dodge, color-burn, hard-light, soft-light, difference, exclusion, hue, saturation,
// color, luminosity), or any catalogue member (blend.h). A member is given the straight
// 8-bit colours (source as its source, backdrop as its destination) and its 8-bit results
// are B / 255; so every member works on transparent layers too.
//
// Exactness: each 8-bit result is the formula's exact value on the 8-bit inputs, rounded to
// the nearest integer, halves upward: alpha round(255 ao), straight colour round(255 co / ao),
// premultiplied colour round(255 co). It is computed in integers (the operators, and the
// separable modes one pixel at a time), in double precision where every step is exact, or
// in double precision where every value lies within 1e-6 of its exact one and any result
// within 1e-4 (1e-5 in whole rows) of a rounding boundary (exact halves among them) is
// recomputed in exact rational arithmetic, soft-light's square root kept as a surd. So no
// result is ever a rounding step away from the rounded true value. Whole images run on
// vector rows (the instruction set pixel::vectorlevel() chooses, simd.h) with the same bits.
// Rounding halves upward is the rule of integer pipelines ((x + 127) / 255) and needs no
// tie-breaking state.
//
// Pixel forms: straight or premultiplied 8-bit colours; in words (ARGB, as everywhere in the
// library) or in rows of R,G,B,A or B,G,R,A bytes (PixelRows). A premultiplied colour above
// its alpha is not a colour: it is read as equal to its alpha. A premultiplied source given
// to a catalogue member is unpremultiplied first, round(255 c / a) (0 where a = 0).
//
// Opacity (canvas's globalAlpha): the source alpha is multiplied by opacity / 255 (0..255)
// before anything else, exactly; a value outside 0..255 raises std::invalid_argument.
//
// Names, stated once here for every front end (matched in any letter case; spaces and
// underscores count as hyphens):
//  - modes: the CSS names above ("soft-light", "color-dodge", ...);
//  - operators: the canvas names ("source-over", "destination-atop", "xor", "copy",
//    "lighter", ...) with "plus-lighter" and "plus" for lighter and "src"/"dst" forms
//    ("src-over", "dst-in", ...) as pixman and cairo spell them;
//  - aliases (layeraliases()): Photoshop, Krita, PDF and pixman spellings of the W3C modes
//    ("colour dodge", "burn", "hsl-hue", ...) and of the catalogue members whose formula
//    is the one those tools use ("add" and "linear dodge" are blendlineardodge, ...);
//  - then catalogue members by their own names, with or without the "blend" prefix.
// A W3C name wins over a catalogue member of the same spelling (as a layer mode "multiply"
// is the W3C multiply); the catalogue member stays reachable as "blendmultiply". The
// catalogue's one-word spellings of the two-word W3C modes ("colordodge", "softlight", ...)
// keep naming the catalogue members, whose formulas differ from the W3C ones.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <platform/pixmap.h>
#include <pixel/blend.h>
#include <pixel/composite.h>

namespace pixel {

// The W3C blend modes, in the W3C text's order.
enum class LayerMode : std::uint8_t {
    normal, multiply, screen, overlay, darken, lighten, colordodge, colorburn,
    hardlight, softlight, difference, exclusion, hue, saturation, color, luminosity,
};
// The Porter-Duff operators and lighter.
enum class LayerOperator : std::uint8_t {
    clear, copy, destination, sourceover, destinationover, sourcein, destinationin,
    sourceout, destinationout, sourceatop, destinationatop, exclusiveor, lighter,
};

// How a layer is composited. `member`, when set, is the blend function B in place of `mode`.
struct Layering {
    LayerMode mode = LayerMode::normal;
    BlendFunction member = nullptr;
    LayerOperator op = LayerOperator::sourceover;
    int opacity = 255;           // 0..255, multiplies the source alpha
    bool premultiplied = false;  // colours held premultiplied by their alpha (in and out)
};

// --- one pixel ---
// `src` composited onto `dst` (ARGB words in the Layering's form); the result in that form.
std::uint32_t compositelayer(std::uint32_t src, std::uint32_t dst, const Layering& how);
// The blend mode alone on opaque colours, in 0..255 (the blended colour before compositing):
// round(255 B(dst, src)) for each of red, green and blue. For a catalogue member it is the
// member's own result.
void blendlayercolour(const Layering& how, int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g,
                      int& b);

// --- whole images ---
// Composites every pixel of `src` onto `dst` with src's top-left at (x, y), clipped to dst
// (pixels of dst outside src are left alone, whatever the operator: the operator applies
// where the layers overlap). Rows are split among up to `threads` threads (0: one per core,
// fewer for small images: a thread for every 65,536 pixels of the slowest modes, up to one
// for every 4,194,304 of the blend mode normal). `src` may share memory with `dst`.
// Raises std::invalid_argument for a negative size, a pitch below width x 4 or missing data.
void compositelayerrows(const PixelRows& dst, int x, int y, const PixelRows& src, const Layering& how,
                        unsigned threads = 1);
// The same on 32-bit R,G,B,A or B,G,R,A pixmaps (std::invalid_argument for other formats).
void compositelayerpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, const Layering& how,
                          unsigned threads = 0);

// --- names ---
struct LayerModeName {
    std::string_view name;  // the CSS name
    LayerMode mode;
};
struct LayerOperatorName {
    std::string_view name;  // the canvas name
    LayerOperator op;
};
// Another spelling of a mode, an operator or a catalogue member.
struct LayerAlias {
    std::string_view alias;   // as written in the tool it comes from, e.g. "linear dodge"
    std::string_view target;  // a CSS mode name, a canvas operator name or a catalogue member's full name
    std::string_view origin;  // where the spelling comes from ("Photoshop", "Krita", ...)
};
std::span<const LayerModeName> layermodes();
std::span<const LayerOperatorName> layeroperators();
std::span<const LayerAlias> layeraliases();
std::string_view layermodename(LayerMode mode);
std::string_view layeroperatorname(LayerOperator op);

// A blend mode of the layer model read from a name: a W3C mode, an alias, or a catalogue
// member (then `member` is set). Raises OptionError (options.h):
//   unknown blend mode "NAME"; did you mean a, b, c?   (standard names first)
Layering layermodebyname(std::string_view name);
// A catalogue member read from a name for the catalogue's own compositing: a member's name
// or an alias of one. A W3C mode without a matching member raises OptionError saying that
// it is a mode of the layer model.
BlendFunction catalogueblendbyname(std::string_view name);
// An operator read from a name. Raises OptionError: unknown operator "NAME"; did you mean ...?
LayerOperator layeroperatorbyname(std::string_view name);
// The names a mode may be given by, standard ones first: the W3C modes, the aliases, then
// the catalogue members without prefix.
std::vector<std::string> layermodenames();

}  // namespace pixel
