// The catalogue of blend functions (144 members, blendnormal first) and its registry.
// Every member has the BlendFunction shape: source red, green, blue and destination red,
// green, blue in 0..255; it writes all three results, each in 0..255, for every such
// input, never divides by zero and keeps no state. Select one with setblend().
//
// Members are declared once in the member table (pixel/src/members.h), from which the
// registry below and the bulk path's rows are made; docs/blend-members.md is the recipe for
// adding one (a declaration here, one table entry, its formula).
//
// Notation below: s and d are the source and destination values of the channel being
// computed; "÷" is integer division. Members marked "real" compute in double precision
// and truncate toward zero.
#pragma once
#include <span>
#include <string_view>

#include <pixel/composite.h>

namespace pixel {

#define PIXEL_BLEND(name) void name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b)

// --- per-channel formulas ---
PIXEL_BLEND(blendlighten);           // max(s, d)
PIXEL_BLEND(blenddarken);            // min(s, d)
PIXEL_BLEND(blendexclusion);         // s + d - s d / 127.5 (real)
PIXEL_BLEND(blenddifference);        // |s - d|
PIXEL_BLEND(blendgrainmerge);        // clamp(s + d - 127)
PIXEL_BLEND(blendgrainsplit);        // d > 127: clamp(d + s - 127), else clamp(d - s + 127)
PIXEL_BLEND(blendmultiply);          // s d ÷ 255
PIXEL_BLEND(blendscreen);            // s + d - s d ÷ 255
PIXEL_BLEND(blendoverlay);           // multiply or screen, doubled, switching at d = 128
PIXEL_BLEND(blendsoftlight);         // gentle lighten/darken around mid-grey (float intermediates)
PIXEL_BLEND(blendhardlight);         // overlay switching at s = 128
PIXEL_BLEND(blendcolordodge);        // s = 255: 255, else min(255, 256 d ÷ (255 - s))
PIXEL_BLEND(blendcolorburn);         // s = 0: 0, else max(0, 255 - 256 (255 - d) ÷ s)
PIXEL_BLEND(blendaddburn);           // min(255, d + max(0, d + s - 255))
PIXEL_BLEND(blendsubtractexcess);    // min(s, d)
PIXEL_BLEND(blendadddarker);         // min(255, d + min(s, d))
PIXEL_BLEND(blendsubtractinverse);   // max(0, d + s - 255)
PIXEL_BLEND(blendsourcemean);        // (s s + s d) ÷ 510
PIXEL_BLEND(blenddestmean);          // (d d + s d) ÷ 510
PIXEL_BLEND(blendglow);              // d = 255: 255, else min(255, s s ÷ (255 - d))
PIXEL_BLEND(blendreflect);           // s = 255: 255, else min(255, d d ÷ (255 - s))
PIXEL_BLEND(blendheat);              // d = 0: 0, else max(0, 255 - (255 - s)² ÷ d)
PIXEL_BLEND(blendfreeze);            // s = 0: 0, else max(0, 255 - (255 - d)² ÷ s)
PIXEL_BLEND(blendnegationproduct);   // d |255 - s - d| ÷ 255
PIXEL_BLEND(blendpinlight);          // s < 128: min(2 s, d), else max(2 (s - 128), d)
PIXEL_BLEND(blendvividlight);        // burn below s = 128, dodge above; 0 at s = 0, 255 at s = 255
PIXEL_BLEND(blendhardmix);           // 255 where vivid light gives at least 128, else 0
PIXEL_BLEND(blendcubicmultiply);     // d s³ ÷ 255³ (64-bit product)
PIXEL_BLEND(blendlineardodge);       // min(255, s + d)
PIXEL_BLEND(blendsubtract);          // max(0, d - s)
PIXEL_BLEND(blendaddinverse);        // min(255, d + 255 - s)
PIXEL_BLEND(blendlinearburn);        // max(0, d + s - 255)
PIXEL_BLEND(blendlinearlight);       // clamp(d + 2 s - 255)
PIXEL_BLEND(blendlumaaverage);       // mean of luma self and luma cross
PIXEL_BLEND(blendlumacross);         // (s LD + d LS) ÷ 5100, luma L = 3 R + 6 G + B
PIXEL_BLEND(blendlumaself);          // (s LS + d LD) ÷ 5100
PIXEL_BLEND(blendpower);             // d ^ (s / 255) (real; 0 ^ 0 = 1)
PIXEL_BLEND(blendlogarithm);         // max(0, d ln s / ln 255) (real; s = 0 gives 0)
PIXEL_BLEND(blendselfweighted);      // (d (255 - s) + s s) ÷ 255
PIXEL_BLEND(blendmeanproduct);       // d (s + d) ÷ 510
PIXEL_BLEND(blendsumproduct);        // (d + ΣD) (s + ΣS) ÷ 4080, Σ the sum of a colour's channels
PIXEL_BLEND(blendsourcesum);         // (d + s) ΣS ÷ 2040
PIXEL_BLEND(blenddestsum);           // (d + s) ΣD ÷ 2040
PIXEL_BLEND(blenddifferencedarken);  // max(0, d - |d - s|)
PIXEL_BLEND(blendmiddistance);       // min(255, d |s - 127| >> 7)
PIXEL_BLEND(blendsquaredodge);       // min(255, d + s² d ÷ 65025)
PIXEL_BLEND(blendsquareburn);        // max(0, d - (255 - s)² (255 - d) ÷ 65025)
PIXEL_BLEND(blenddoublemultiply);    // min(255, d s / 127.5) (real)
PIXEL_BLEND(blendinversecurve);      // clamp(d - x (x / 127.5 - 1)), x = 255 - s (real)
PIXEL_BLEND(blendcurve);             // clamp(d + s (s / 127.5 - 1)) (real)
PIXEL_BLEND(blenddoublecurve);       // curve with the inverse-curve result as the source
PIXEL_BLEND(blendchromaadd);         // clamp(d + 2 s - the other two source channels)
PIXEL_BLEND(blendchromahalf);        // clamp(d + s - (sum of the other two source channels) ÷ 2)
PIXEL_BLEND(blendoverlayluma);       // luma cross onto the overlay result
PIXEL_BLEND(blendbrightnessadd);     // min(255, d + (ΣS + s) >> 2)
PIXEL_BLEND(blendhardlightmax);      // max(hard light, double multiply)
PIXEL_BLEND(blendsoftscreen);        // screen onto the soft light result
PIXEL_BLEND(blendmultiplyadd);       // min(255, s + s d ÷ 255)
PIXEL_BLEND(blendoverlaysoft);       // soft light of the overlay result onto d
PIXEL_BLEND(blendaverage);           // (s + d) >> 1
PIXEL_BLEND(blendmodulo);            // d mod (s + 1)
PIXEL_BLEND(blendproduct);           // min(255, s d)
PIXEL_BLEND(blendsine);              // d |sin(0.703125 s degrees)| (real)
PIXEL_BLEND(blendcosine);            // d |cos(0.703125 s degrees)| (real)
PIXEL_BLEND(blendtangent);           // clamp(32 tan((0.703125 s - 90) degrees) + d) (real)
PIXEL_BLEND(blendtangentsoft);       // the same with 8
PIXEL_BLEND(blendtangenthard);       // the same with 128
PIXEL_BLEND(blendmultiplydodge);     // min(255, d + (s d) >> 8)
PIXEL_BLEND(blendmultiplyburn);      // max(0, d - (255 - (s d) >> 8))
PIXEL_BLEND(blendmultiplysubtract);  // max(0, d - (s d) >> 8)

// --- component members: convert both colours to a model, take or combine components,
// convert back (clamped to 0..1 for HCY, XYZ, Lab, YIQ and YUV), truncate 255 x each ---
PIXEL_BLEND(blendhslhue);                  // HSL: H from the source
PIXEL_BLEND(blendhslsaturation);           // HSL: S from the source
PIXEL_BLEND(blendhslsaturationadd);        // HSL: S = min(1, dst.S + src.S)
PIXEL_BLEND(blendhslsaturationburn);       // HSL: S = max(0, dst.S - (1 - src.S))
PIXEL_BLEND(blendhslsaturationsubtract);   // HSL: S = max(0, dst.S - src.S)
PIXEL_BLEND(blendhslsaturationaverage);    // HSL: S = mean
PIXEL_BLEND(blendhsllightness);            // HSL: L from the source
PIXEL_BLEND(blendhsllightnessaverage);     // HSL: L = mean
PIXEL_BLEND(blendhsvvalue);                // HSV: V from the source
PIXEL_BLEND(blendhsvvaluedarken);          // HSV: V = min
PIXEL_BLEND(blendhsvvaluelighten);         // HSV: V = max
PIXEL_BLEND(blendhsvvalueaverage);         // HSV: V = mean
PIXEL_BLEND(blendhcychroma);               // HCY: C from the source
PIXEL_BLEND(blendhslhuesat);               // HSL: H, S from the source
PIXEL_BLEND(blendhcyhuechroma);            // HCY: H, C from the source
PIXEL_BLEND(blendhslsatlight);             // HSL: S, L from the source
PIXEL_BLEND(blendhcychromaluma);           // HCY: C, Y from the source
PIXEL_BLEND(blendhslhuelight);             // HSL: H, L from the source
PIXEL_BLEND(blendhcyhueluma);              // HCY: H, Y from the source
PIXEL_BLEND(blendhsllightnessadd);         // HSL: L = min(1, dst.L + src.L)
PIXEL_BLEND(blendhsllightnessburn);        // HSL: L = max(0, dst.L - (1 - src.L))
PIXEL_BLEND(blendhsllightnesssubtract);    // HSL: L = max(0, dst.L - src.L)
PIXEL_BLEND(blendcmykmagentayellow);       // CMYK: M, Y from the source
PIXEL_BLEND(blendcmykcyanyellow);          // CMYK: C, Y from the source
PIXEL_BLEND(blendcmykcyanmagenta);         // CMYK: C, M from the source
PIXEL_BLEND(blendcmykblack);               // CMYK: K from the source
PIXEL_BLEND(blendcmykmagentayellowblack);  // CMYK: M, Y, K from the source
PIXEL_BLEND(blendcmykcyanyellowblack);     // CMYK: C, Y, K from the source
PIXEL_BLEND(blendcmykcyanmagentablack);    // CMYK: C, M, K from the source
PIXEL_BLEND(blendxyzx);                    // XYZ: X from the source
PIXEL_BLEND(blendxyzy);                    // XYZ: Y from the source
PIXEL_BLEND(blendxyzz);                    // XYZ: Z from the source
PIXEL_BLEND(blendxyzxy);                   // XYZ: X, Y from the source
PIXEL_BLEND(blendxyzyz);                   // XYZ: Y, Z from the source
PIXEL_BLEND(blendxyzxz);                   // XYZ: X, Z from the source
PIXEL_BLEND(blendxyzmultiply);             // XYZ: each src x dst
PIXEL_BLEND(blendxyzadd);                  // XYZ: each src + dst
PIXEL_BLEND(blendxyzlinearburn);           // XYZ: each dst - (1 - src)
PIXEL_BLEND(blendlabl);                    // Lab: L from the source
PIXEL_BLEND(blendlaba);                    // Lab: a from the source
PIXEL_BLEND(blendlabb);                    // Lab: b from the source
PIXEL_BLEND(blendlabla);                   // Lab: L, a from the source
PIXEL_BLEND(blendlabab);                   // Lab: a, b from the source
PIXEL_BLEND(blendlablb);                   // Lab: L, b from the source
PIXEL_BLEND(blendlabmix);                  // Lab: L mean, a and b summed
PIXEL_BLEND(blendyiqy);                    // YIQ: Y from the source
PIXEL_BLEND(blendyiqyadd);                 // YIQ: Y = dst.Y + src.Y
PIXEL_BLEND(blendyiqysubtract);            // YIQ: Y = dst.Y - src.Y
PIXEL_BLEND(blendyiqmix);                  // YIQ: Y = product, I and Q means
PIXEL_BLEND(blendyiqi);                    // YIQ: I from the source
PIXEL_BLEND(blendyiqq);                    // YIQ: Q from the source
PIXEL_BLEND(blendyiqqmultiply);            // multiply onto the blendyiqq result
PIXEL_BLEND(blendyiqiadd);                 // YIQ: I summed
PIXEL_BLEND(blendyiqqadd);                 // YIQ: Q summed
PIXEL_BLEND(blendyiqyi);                   // YIQ: Y, I from the source
PIXEL_BLEND(blendyiqyq);                   // YIQ: Y, Q from the source
PIXEL_BLEND(blendyiqiq);                   // YIQ: I, Q from the source
PIXEL_BLEND(blendyuvu);                    // YUV: U from the source
PIXEL_BLEND(blendyuvv);                    // YUV: V from the source
PIXEL_BLEND(blendyuvuadd);                 // YUV: U summed
PIXEL_BLEND(blendyuvvadd);                 // YUV: V summed
PIXEL_BLEND(blendyuvyu);                   // YUV: Y, U from the source
PIXEL_BLEND(blendyuvyv);                   // YUV: Y, V from the source
PIXEL_BLEND(blendyuvuv);                   // YUV: U, V from the source
PIXEL_BLEND(blendyiqswap);                 // YIQ: I = dst.Q + src.I, Q = dst.I + src.Q
PIXEL_BLEND(blendyuvswap);                 // YUV: U = dst.V + src.U, V = dst.U + src.V

// --- per-channel formulas, continued ---
PIXEL_BLEND(blendposterize);  // d keeps its top 8 - n bits, n = Int(s x 7/255)
PIXEL_BLEND(blendand);        // s AND d
PIXEL_BLEND(blendor);         // s OR d
PIXEL_BLEND(blendxor);        // s XOR d
PIXEL_BLEND(blendnand);       // NOT (s AND d), in 8 bits
PIXEL_BLEND(blendnor);        // NOT (s OR d)
PIXEL_BLEND(blendxnor);       // NOT (s XOR d)

#undef PIXEL_BLEND

// --- registry ---
struct BlendMode {
    std::string_view name;  // the full name, e.g. "blendmultiply"
    BlendFunction function;
};
// All 144 members in library order, blendnormal first.
std::span<const BlendMode> blendmodes();
// The member named `name`, with or without the "blend" prefix, in any letter case;
// nullptr when there is none.
BlendFunction findblend(std::string_view name);
// The full name of a member, or an empty view for a function outside the catalogue.
std::string_view blendname(BlendFunction fn);

}  // namespace pixel
