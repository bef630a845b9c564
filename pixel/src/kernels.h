// The catalogue members that work on 8-bit channels, as inline kernels, so that the bulk
// loops can inline them; the exported blend functions are thin wrappers around these.
//
// Each per-channel member (CHANNEL in members.h) is a formula `int f(int s, int d)` in
// namespace `ch`, applied to red, green and blue alike; members that also read the other
// channels (PIXEL) are written out in full. All inputs are 0..255 and every result stays in
// 0..255; the guarded cases are tested before any division.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <pixel/composite.h>

#include "members.h"

namespace pixel::kernel {

namespace ch {

inline int clamp255(int v) { return std::max(0, std::min(255, v)); }
inline double clamp255(double v) { return std::max(0.0, std::min(255.0, v)); }
inline double degrees(double a) { return a * (std::numbers::pi / 180.0); }

inline int blendlighten(int s, int d) { return std::max(s, d); }
inline int blenddarken(int s, int d) { return std::min(s, d); }
inline int blendexclusion(int s, int d) { return static_cast<int>(s + d - s * d / 127.5); }
inline int blenddifference(int s, int d) { return std::abs(s - d); }
inline int blendgrainmerge(int s, int d) { return clamp255(s + d - 127); }
inline int blendgrainsplit(int s, int d) { return d > 127 ? clamp255(d + s - 127) : clamp255(d - s + 127); }
inline int blendmultiply(int s, int d) { return s * d / 255; }
inline int blendscreen(int s, int d) { return s + d - s * d / 255; }
inline int blendoverlay(int s, int d) {
    return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
}
// Soft light keeps k, w, their product and the final sum or difference as floats.
inline int blendsoftlight(int s, int d) {
    if (s > 127.5) {
        const float k = static_cast<float>((255 - d) * ((s - 127.5) / 127.5));
        const float w = static_cast<float>(0.5 - std::abs(s - 127.5) / 255);
        const float kw = static_cast<float>(static_cast<double>(k) * w);
        return static_cast<int>(static_cast<float>(d + static_cast<double>(kw)));
    }
    const float k = static_cast<float>(d * ((127.5 - s) / 127.5));
    const float w = static_cast<float>(0.5 - std::abs(d - 127.5) / 255);  // the destination's distance
    const float kw = static_cast<float>(static_cast<double>(k) * w);
    return static_cast<int>(static_cast<float>(d - static_cast<double>(kw)));
}
inline int blendhardlight(int s, int d) {
    return s < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
}
inline int blendcolordodge(int s, int d) { return s == 255 ? 255 : std::min(255, 256 * d / (255 - s)); }
inline int blendcolorburn(int s, int d) { return s == 0 ? 0 : std::max(0, 255 - 256 * (255 - d) / s); }
inline int blendaddburn(int s, int d) { return std::min(255, d + std::max(0, d + s - 255)); }
inline int blendsubtractexcess(int s, int d) { return std::max(0, d - std::max(0, d - s)); }
inline int blendadddarker(int s, int d) { return std::min(255, d + std::min(s, d)); }
inline int blendsubtractinverse(int s, int d) { return std::max(0, d - std::min(255 - s, d)); }
inline int blendsourcemean(int s, int d) { return (s * s + s * d) / 510; }
inline int blenddestmean(int s, int d) { return (d * d + s * d) / 510; }
inline int blendglow(int s, int d) { return d == 255 ? 255 : std::min(255, s * s / (255 - d)); }
inline int blendreflect(int s, int d) { return s == 255 ? 255 : std::min(255, d * d / (255 - s)); }
inline int blendheat(int s, int d) { return d == 0 ? 0 : std::max(0, 255 - (255 - s) * (255 - s) / d); }
inline int blendfreeze(int s, int d) { return s == 0 ? 0 : std::max(0, 255 - (255 - d) * (255 - d) / s); }
inline int blendnegationproduct(int s, int d) { return d * std::abs(255 - s - d) / 255; }
inline int blendpinlight(int s, int d) { return s < 128 ? std::min(2 * s, d) : std::max(2 * (s - 128), d); }
inline int blendvividlight(int s, int d) {
    if (s == 0) return 0;
    if (s == 255) return 255;
    if (s < 128) return std::max(0, 255 - 256 * (255 - d) / s);
    return std::min(255, 256 * d / (255 - s));
}
inline int blendhardmix(int s, int d) { return blendvividlight(s, d) >= 128 ? 255 : 0; }
// 255^4 does not fit 32 bits, so the product is formed in 64.
inline int blendcubicmultiply(int s, int d) {
    return static_cast<int>(static_cast<std::int64_t>(d) * s * s * s / 16581375);
}
inline int blendlineardodge(int s, int d) { return std::min(255, s + d); }
inline int blendsubtract(int s, int d) { return std::max(0, d - s); }
inline int blendaddinverse(int s, int d) { return std::min(255, d + 255 - s); }
inline int blendlinearburn(int s, int d) { return std::max(0, d + s - 255); }
inline int blendlinearlight(int s, int d) { return clamp255(d + 2 * s - 255); }
inline int blendpower(int s, int d) { return static_cast<int>(std::pow(static_cast<double>(d), s / 255.0)); }
// The divisor is ln 255 as a single-precision value.
inline int blendlogarithm(int s, int d) {
    return s == 0 ? 0 : static_cast<int>(std::max(0.0, d * std::log(static_cast<double>(s)) / 5.541263580322266));
}
inline int blendselfweighted(int s, int d) { return (d * (255 - s) + s * s) / 255; }
inline int blendmeanproduct(int s, int d) { return d * (s + d) / 510; }
inline int blenddifferencedarken(int s, int d) { return std::max(0, d - std::abs(d - s)); }
inline int blendmiddistance(int s, int d) { return std::min(255, (d * std::abs(s - 127)) >> 7); }
inline int blendsquaredodge(int s, int d) { return std::min(255, d + s * s * d / 65025); }
inline int blendsquareburn(int s, int d) { return std::max(0, d - (255 - s) * (255 - s) * (255 - d) / 65025); }
inline int blenddoublemultiply(int s, int d) { return static_cast<int>(std::min(255.0, d * (s / 127.5))); }
inline int blendinversecurve(int s, int d) {
    const int x = 255 - s;
    return static_cast<int>(clamp255(d - x * (x / 127.5 - 1)));
}
inline int blendcurve(int s, int d) { return static_cast<int>(clamp255(d + s * (s / 127.5 - 1))); }
inline int blenddoublecurve(int s, int d) { return blendcurve(blendinversecurve(s, d), d); }
inline int blendhardlightmax(int s, int d) { return std::max(blendhardlight(s, d), blenddoublemultiply(s, d)); }
inline int blendsoftscreen(int s, int d) { return blendscreen(s, blendsoftlight(s, d)); }
inline int blendmultiplyadd(int s, int d) { return blendlineardodge(s, blendmultiply(s, d)); }
inline int blendoverlaysoft(int s, int d) { return blendsoftlight(blendoverlay(s, d), d); }
inline int blendaverage(int s, int d) { return (s + d) >> 1; }
inline int blendmodulo(int s, int d) { return d % (s + 1); }
inline int blendproduct(int s, int d) { return std::min(255, s * d); }
inline int blendsine(int s, int d) { return static_cast<int>(d * std::abs(std::sin(degrees(s * 0.703125)))); }
inline int blendcosine(int s, int d) { return static_cast<int>(d * std::abs(std::cos(degrees(s * 0.703125)))); }
template <int Strength>
inline int tangent(int s, int d) {
    return static_cast<int>(std::min(255.0, std::max(0.0, Strength * std::tan(degrees(s * 0.703125 - 90)) + d)));
}
inline int blendtangent(int s, int d) { return tangent<32>(s, d); }
inline int blendtangentsoft(int s, int d) { return tangent<8>(s, d); }
inline int blendtangenthard(int s, int d) { return tangent<128>(s, d); }
inline int blendmultiplydodge(int s, int d) { return std::min(255, d + ((s * d) >> 8)); }
inline int blendmultiplyburn(int s, int d) { return std::max(0, d - (255 - ((s * d) >> 8))); }
inline int blendmultiplysubtract(int s, int d) { return std::max(0, d - ((s * d) >> 8)); }
// 7/255 as a single-precision value: s maps to a shift of 0..7.
inline int blendposterize(int s, int d) {
    const int n = static_cast<int>(s * 0.027450980618596077);
    return (d >> n) << n;
}
inline int blendand(int s, int d) { return s & d; }
inline int blendor(int s, int d) { return s | d; }
inline int blendxor(int s, int d) { return s ^ d; }
inline int blendnand(int s, int d) { return (s & d) ^ 255; }
inline int blendnor(int s, int d) { return (s | d) ^ 255; }
inline int blendxnor(int s, int d) { return (s ^ d) ^ 255; }

}  // namespace ch

#define PIXEL_KERNEL_ARGS int sr, int sg, int sb, int dr, int dg, int db, int &r, int &g, int &b

template <int (*F)(int, int)>
inline void eachchannel(PIXEL_KERNEL_ARGS) {
    r = F(sr, dr);
    g = F(sg, dg);
    b = F(sb, db);
}

inline void blendnormal(PIXEL_KERNEL_ARGS) {
    (void)dr, (void)dg, (void)db;
    r = sr;
    g = sg;
    b = sb;
}

// Luma with the weights 3 : 6 : 1 (at most 2550).
inline int luma(int r, int g, int b) { return 3 * r + 6 * g + b; }

inline void blendlumacross(PIXEL_KERNEL_ARGS) {
    const int ls = luma(sr, sg, sb), ld = luma(dr, dg, db);
    r = (sr * ld + dr * ls) / 5100;
    g = (sg * ld + dg * ls) / 5100;
    b = (sb * ld + db * ls) / 5100;
}

inline void blendlumaself(PIXEL_KERNEL_ARGS) {
    const int ls = luma(sr, sg, sb), ld = luma(dr, dg, db);
    r = (sr * ls + dr * ld) / 5100;
    g = (sg * ls + dg * ld) / 5100;
    b = (sb * ls + db * ld) / 5100;
}

inline void blendlumaaverage(PIXEL_KERNEL_ARGS) {
    int r1, g1, b1, r2, g2, b2;
    blendlumaself(sr, sg, sb, dr, dg, db, r1, g1, b1);
    blendlumacross(sr, sg, sb, dr, dg, db, r2, g2, b2);
    r = (r1 + r2) / 2;
    g = (g1 + g2) / 2;
    b = (b1 + b2) / 2;
}

inline void blendsumproduct(PIXEL_KERNEL_ARGS) {
    const int ss = sr + sg + sb, sd = dr + dg + db;
    r = (dr + sd) * (sr + ss) / 4080;
    g = (dg + sd) * (sg + ss) / 4080;
    b = (db + sd) * (sb + ss) / 4080;
}

inline void blendsourcesum(PIXEL_KERNEL_ARGS) {
    const int ss = sr + sg + sb;
    r = (dr * ss + sr * ss) / 2040;
    g = (dg * ss + sg * ss) / 2040;
    b = (db * ss + sb * ss) / 2040;
}

inline void blenddestsum(PIXEL_KERNEL_ARGS) {
    const int sd = dr + dg + db;
    r = (dr * sd + sr * sd) / 2040;
    g = (dg * sd + sg * sd) / 2040;
    b = (db * sd + sb * sd) / 2040;
}

// Each channel pushed away from the other two source channels.
inline void blendchromaadd(PIXEL_KERNEL_ARGS) {
    r = ch::clamp255(dr + 2 * sr - sg - sb);
    g = ch::clamp255(dg + 2 * sg - sr - sb);
    b = ch::clamp255(db + 2 * sb - sr - sg);
}

inline void blendchromahalf(PIXEL_KERNEL_ARGS) {
    r = ch::clamp255(dr + sr - (sg + sb) / 2);
    g = ch::clamp255(dg + sg - (sr + sb) / 2);
    b = ch::clamp255(db + sb - (sr + sg) / 2);
}

inline void blendoverlayluma(PIXEL_KERNEL_ARGS) {
    const int or_ = ch::blendoverlay(sr, dr), og = ch::blendoverlay(sg, dg), ob = ch::blendoverlay(sb, db);
    blendlumacross(sr, sg, sb, or_, og, ob, r, g, b);
}

inline void blendbrightnessadd(PIXEL_KERNEL_ARGS) {
    const int ss = sr + sg + sb;
    r = std::min(255, dr + ((ss + sr) >> 2));
    g = std::min(255, dg + ((ss + sg) >> 2));
    b = std::min(255, db + ((ss + sb) >> 2));
}

// The per-channel members as kernels of the blend-function shape.
#define PIXEL_PER_CHANNEL(name) \
    inline void name(PIXEL_KERNEL_ARGS) { eachchannel<ch::name>(sr, sg, sb, dr, dg, db, r, g, b); }
#define PIXEL_NOT_PER_CHANNEL(...)
PIXEL_BLEND_MEMBERS(PIXEL_PER_CHANNEL, PIXEL_NOT_PER_CHANNEL, PIXEL_NOT_PER_CHANNEL, PIXEL_NOT_PER_CHANNEL)
#undef PIXEL_PER_CHANNEL
#undef PIXEL_NOT_PER_CHANNEL

}  // namespace pixel::kernel
