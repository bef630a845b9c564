// The layer model's row loops for the blend mode normal at full opacity, where the blending
// step leaves the source as it is and each result is a short integer formula:
//   premultiplied: c = round((fa cs + fb cb) / 255), never a half (255 is odd);
//   straight:      c = round((as fa Cs + ab fb Cb) / (as fa + ab fb)), in double precision,
//                  exact because numerator and denominator are integers below 2^27.
// (fa, fb the operator's fractions scaled to 0..255.) The other W3C modes have row loops in
// double precision: every value they compute lies within 1e-6 of its exact value (no step
// cancels more than that: the weights are never negative and the modes' divisors are at
// least 1/255, ClipColor's quotients at most 1/0.11), so a result further than 1e-4 from a
// rounding boundary rounds as its exact value; nearer ones (exact halves among them) are
// left to the caller to recompute exactly. Written so the compiler vectorises them; on
// x86-64 an AVX2 clone is chosen at run time.
#include "layerrows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pixel::layerrows {

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LAYER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LAYER_CLONES
#endif

template <LayerOperator Op>
inline void fractions(std::uint32_t a, std::uint32_t e, std::uint32_t& fa, std::uint32_t& fb) {
    if constexpr (Op == LayerOperator::clear) fa = 0, fb = 0;
    else if constexpr (Op == LayerOperator::copy) fa = 255, fb = 0;
    else if constexpr (Op == LayerOperator::destination) fa = 0, fb = 255;
    else if constexpr (Op == LayerOperator::sourceover) fa = 255, fb = 255 - a;
    else if constexpr (Op == LayerOperator::destinationover) fa = 255 - e, fb = 255;
    else if constexpr (Op == LayerOperator::sourcein) fa = e, fb = 0;
    else if constexpr (Op == LayerOperator::destinationin) fa = 0, fb = a;
    else if constexpr (Op == LayerOperator::sourceout) fa = 255 - e, fb = 0;
    else if constexpr (Op == LayerOperator::destinationout) fa = 0, fb = 255 - a;
    else if constexpr (Op == LayerOperator::sourceatop) fa = e, fb = 255 - a;
    else if constexpr (Op == LayerOperator::destinationatop) fa = 255 - e, fb = a;
    else if constexpr (Op == LayerOperator::exclusiveor) fa = 255 - e, fb = 255 - a;
    else fa = 255, fb = 255;  // lighter
}

// round(t / 255) for t <= 2 x 255 x 255: floor((t + 127) / 255) by a multiply and a shift.
inline std::uint32_t div255(std::uint32_t t) { return ((t + 127) * 32897u) >> 23; }

// s, d: pixel words whose bytes 0..3 are channels c0, c1, c2 and alpha; the source's first
// and third colour channels are swapped first when `Swap` (the two rows in different orders).
template <LayerOperator Op, bool Pm, bool Swap>
LAYER_CLONES void row(const std::uint32_t* __restrict s, std::uint32_t* __restrict d, int w) {
    for (int i = 0; i < w; ++i) {
        std::uint32_t sp = s[i];
        if constexpr (Swap) sp = (sp & 0xFF00FF00u) | (sp >> 16 & 0xFFu) | (sp & 0xFFu) << 16;
        const std::uint32_t dp = d[i];
        const std::uint32_t a = sp >> 24, e = dp >> 24;
        std::uint32_t fa, fb;
        fractions<Op>(a, e, fa, fb);
        std::uint32_t m = a * fa + e * fb;
        if constexpr (Op == LayerOperator::lighter) m = std::min<std::uint32_t>(m, 255 * 255);
        const std::uint32_t alpha = (2 * m + 255) / 510;
        std::uint32_t out = alpha << 24;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t x = sp >> (8 * k) & 0xFF, y = dp >> (8 * k) & 0xFF;
            std::uint32_t c;
            if constexpr (Pm) {
                x = std::min(x, a);
                y = std::min(y, e);
                if constexpr (Op == LayerOperator::lighter)
                    c = std::min<std::uint32_t>(x + y, 255);
                else
                    c = div255(fa * x + fb * y);
            } else {
                const std::uint32_t n = a * fa * x + e * fb * y;
                if constexpr (Op == LayerOperator::lighter) {
                    // co = n / 255^3 clamped to 1; then ao is 1 as well
                    c = n >= 255u * 255u * 255u ? 255u
                        : static_cast<std::uint32_t>(std::floor((2.0 * n + m) / (2.0 * std::max<std::uint32_t>(m, 1))));
                } else {
                    c = static_cast<std::uint32_t>(std::floor((2.0 * n + m) / (2.0 * std::max<std::uint32_t>(m, 1))));
                }
                if (m == 0) c = 0;
            }
            out |= c << (8 * k);
        }
        d[i] = m == 0 ? 0u : out;
    }
}

template <LayerOperator Op>
Row pick(bool pm, bool swap) {
    if (pm) return swap ? &row<Op, true, true> : &row<Op, true, false>;
    return swap ? &row<Op, false, true> : &row<Op, false, false>;
}


// --- the other modes, in double precision ---

constexpr double kGuard = 1e-4;

template <LayerMode M>
inline double separable(double cb, double cs) {
    if constexpr (M == LayerMode::multiply) return cb * cs;
    else if constexpr (M == LayerMode::screen) return cb + cs - cb * cs;
    else if constexpr (M == LayerMode::overlay) {
        const double t = 2 * cb;
        return cb <= 0.5 ? cs * t : cs + (t - 1) - cs * (t - 1);
    } else if constexpr (M == LayerMode::darken) return std::min(cb, cs);
    else if constexpr (M == LayerMode::lighten) return std::max(cb, cs);
    else if constexpr (M == LayerMode::colordodge) {
        const double q = std::min(1.0, cb / std::max(1.0 - cs, 1e-300));
        return cb == 0 ? 0.0 : cs == 1 ? 1.0 : q;
    } else if constexpr (M == LayerMode::colorburn) {
        const double q = 1 - std::min(1.0, (1 - cb) / std::max(cs, 1e-300));
        return cb == 1 ? 1.0 : cs == 0 ? 0.0 : q;
    } else if constexpr (M == LayerMode::hardlight) {
        const double t = 2 * cs;
        return cs <= 0.5 ? cb * t : cb + (t - 1) - cb * (t - 1);
    } else if constexpr (M == LayerMode::softlight) {
        const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (d - cb);
    } else if constexpr (M == LayerMode::difference) return cb > cs ? cb - cs : cs - cb;
    else if constexpr (M == LayerMode::exclusion) return cb + cs - 2 * cb * cs;
    else return cs;
}

// Luminosity with the weights in the row's byte order (w0 for byte 0, w2 for byte 2).
inline double lum(const double* c, double w0, double w2) { return w0 * c[0] + 0.59 * c[1] + w2 * c[2]; }
inline void setlum(double* c, double l, double w0, double w2) {
    const double d = l - lum(c, w0, w2);
    for (int k = 0; k < 3; ++k) c[k] += d;
    const double ll = lum(c, w0, w2), n = std::min(std::min(c[0], c[1]), c[2]), x = std::max(std::max(c[0], c[1]), c[2]);
    const double down = ll / std::max(ll - n, 1e-300), up = (1 - ll) / std::max(x - ll, 1e-300);
    for (int k = 0; k < 3; ++k) {
        double v = c[k];
        if (n < 0) v = ll + (v - ll) * down;
        if (x > 1) v = ll + (v - ll) * up;
        c[k] = v;
    }
}
inline void setsat(double* c, double s) {
    const double hi = std::max(std::max(c[0], c[1]), c[2]), lo = std::min(std::min(c[0], c[1]), c[2]);
    const double scale = s / std::max(hi - lo, 1e-300);
    for (int k = 0; k < 3; ++k) c[k] = hi > lo ? (c[k] - lo) * scale : 0.0;
}

template <LayerMode M, bool Pm, bool Swap>
LAYER_CLONES void moderow(const std::uint32_t* __restrict s, std::uint32_t* __restrict d, int w, Fractions f,
                          std::uint32_t* __restrict unsure) {
    for (int i = 0; i < w; ++i) {
        std::uint32_t sp = s[i];
        if constexpr (Swap) sp = (sp & 0xFF00FF00u) | (sp >> 16 & 0xFFu) | (sp & 0xFFu) << 16;
        const std::uint32_t dp = d[i];
        const int a = static_cast<int>(sp >> 24), e = static_cast<int>(dp >> 24);
        const int fa = f.p + f.q * e, fb = f.r + f.t * a;
        int m = a * fa + e * fb;
        if (f.lighter) m = std::min(m, 255 * 255);
        double cs[3], cb[3], b[3];
        // Divided, not multiplied by a reciprocal: a colour equal to its alpha must give
        // exactly 1, where color-burn and color-dodge switch branches.
        const double da = Pm ? std::max(a, 1) : 255, de = Pm ? std::max(e, 1) : 255;
        for (int k = 0; k < 3; ++k) {
            int x = static_cast<int>(sp >> (8 * k) & 0xFF), y = static_cast<int>(dp >> (8 * k) & 0xFF);
            if constexpr (Pm) {
                x = std::min(x, a);
                y = std::min(y, e);
            }
            cs[k] = x / da;
            cb[k] = y / de;
        }
        if constexpr (M == LayerMode::hue || M == LayerMode::saturation || M == LayerMode::color ||
                      M == LayerMode::luminosity) {
            const double* from = (M == LayerMode::hue || M == LayerMode::color) ? cs : cb;
            for (int k = 0; k < 3; ++k) b[k] = from[k];
            if constexpr (M == LayerMode::hue) setsat(b, std::max(std::max(cb[0], cb[1]), cb[2]) - std::min(std::min(cb[0], cb[1]), cb[2]));
            if constexpr (M == LayerMode::saturation) setsat(b, std::max(std::max(cs[0], cs[1]), cs[2]) - std::min(std::min(cs[0], cs[1]), cs[2]));
            const double w0 = f.bgra ? 0.11 : 0.3, w2 = f.bgra ? 0.3 : 0.11;
            setlum(b, M == LayerMode::luminosity ? lum(cs, w0, w2) : lum(cb, w0, w2), w0, w2);
        } else {
            for (int k = 0; k < 3; ++k) b[k] = separable<M>(cb[k], cs[k]);
        }
        const double as = a / 255.0, ab = e / 255.0, wa = as * (fa / 255.0), wb = ab * (fb / 255.0);
        const double scale = Pm ? 255.0 : 255.0 * 255.0 * 255.0 / std::max(m, 1);
        std::uint32_t out = static_cast<std::uint32_t>((2 * m + 255) / 510) << 24;
        bool doubt = false;
        for (int k = 0; k < 3; ++k) {
            // Selects and bitwise ors rather than branches, so the loop vectorises.
            double co = wa * ((1 - ab) * cs[k] + ab * b[k]) + wb * cb[k];
            doubt |= f.lighter & (std::fabs(co - 1) < kGuard);
            co = f.lighter ? std::min(co, 1.0) : co;
            const double v = co * scale, r = std::floor(v + 0.5);
            doubt |= std::fabs(v - std::floor(v) - 0.5) < kGuard;
            out |= static_cast<std::uint32_t>(std::clamp(r, 0.0, 255.0)) << (8 * k);
        }
        d[i] = m == 0 ? 0u : out;
        unsure[i] = static_cast<std::uint32_t>(doubt & (m != 0));
    }
}

template <LayerMode M>
ModeRow pickmode(bool pm, bool swap) {
    if (pm) return swap ? &moderow<M, true, true> : &moderow<M, true, false>;
    return swap ? &moderow<M, false, true> : &moderow<M, false, false>;
}

}  // namespace

Fractions fractionsof(LayerOperator op) {
    switch (op) {
    case LayerOperator::clear: return {0, 0, 0, 0, false};
    case LayerOperator::copy: return {255, 0, 0, 0, false};
    case LayerOperator::destination: return {0, 0, 255, 0, false};
    case LayerOperator::sourceover: return {255, 0, 255, -1, false};
    case LayerOperator::destinationover: return {255, -1, 255, 0, false};
    case LayerOperator::sourcein: return {0, 1, 0, 0, false};
    case LayerOperator::destinationin: return {0, 0, 0, 1, false};
    case LayerOperator::sourceout: return {255, -1, 0, 0, false};
    case LayerOperator::destinationout: return {0, 0, 255, -1, false};
    case LayerOperator::sourceatop: return {0, 1, 255, -1, false};
    case LayerOperator::destinationatop: return {255, -1, 0, 1, false};
    case LayerOperator::exclusiveor: return {255, -1, 255, -1, false};
    case LayerOperator::lighter: return {255, 0, 255, 0, true};
    }
    return {};
}

ModeRow moderow(LayerMode mode, bool premultiplied, bool swap) {
    switch (mode) {
    case LayerMode::normal: return pickmode<LayerMode::normal>(premultiplied, swap);
    case LayerMode::multiply: return pickmode<LayerMode::multiply>(premultiplied, swap);
    case LayerMode::screen: return pickmode<LayerMode::screen>(premultiplied, swap);
    case LayerMode::overlay: return pickmode<LayerMode::overlay>(premultiplied, swap);
    case LayerMode::darken: return pickmode<LayerMode::darken>(premultiplied, swap);
    case LayerMode::lighten: return pickmode<LayerMode::lighten>(premultiplied, swap);
    case LayerMode::colordodge: return pickmode<LayerMode::colordodge>(premultiplied, swap);
    case LayerMode::colorburn: return pickmode<LayerMode::colorburn>(premultiplied, swap);
    case LayerMode::hardlight: return pickmode<LayerMode::hardlight>(premultiplied, swap);
    case LayerMode::softlight: return pickmode<LayerMode::softlight>(premultiplied, swap);
    case LayerMode::difference: return pickmode<LayerMode::difference>(premultiplied, swap);
    case LayerMode::exclusion: return pickmode<LayerMode::exclusion>(premultiplied, swap);
    case LayerMode::hue: return pickmode<LayerMode::hue>(premultiplied, swap);
    case LayerMode::saturation: return pickmode<LayerMode::saturation>(premultiplied, swap);
    case LayerMode::color: return pickmode<LayerMode::color>(premultiplied, swap);
    case LayerMode::luminosity: return pickmode<LayerMode::luminosity>(premultiplied, swap);
    }
    return nullptr;
}

LaneRow lanerow(LayerMode mode, LayerOperator op, bool premultiplied, bool swap, VectorLevel level) {
#if defined(PIXEL_NO_ROWS)
    (void)mode, (void)op, (void)premultiplied, (void)swap, (void)level;
    return nullptr;
#else
    const VectorLevel best = std::min(level, supportedvector());
#ifdef PIXEL_X86_VARIANTS
    if (best == VectorLevel::avx512) return bulk::avx512::layerlanerow(mode, op, premultiplied, swap);
    if (best == VectorLevel::avx2) return bulk::avx2::layerlanerow(mode, op, premultiplied, swap);
#else
    (void)best;
#endif
    return bulk::baseline::layerlanerow(mode, op, premultiplied, swap);
#endif
}

ModeLaneRow modelanerow(LayerMode mode, bool premultiplied, bool swap, VectorLevel level) {
#if defined(PIXEL_NO_ROWS)
    (void)mode, (void)premultiplied, (void)swap, (void)level;
    return nullptr;
#else
    const VectorLevel best = std::min(level, supportedvector());
#ifdef PIXEL_X86_VARIANTS
    if (best == VectorLevel::avx512) return bulk::avx512::layermoderow(mode, premultiplied, swap);
    if (best == VectorLevel::avx2) return bulk::avx2::layermoderow(mode, premultiplied, swap);
#else
    (void)best;
#endif
    return bulk::baseline::layermoderow(mode, premultiplied, swap);
#endif
}

Row normalrow(LayerOperator op, bool premultiplied, bool swap) {
    switch (op) {
    case LayerOperator::clear: return pick<LayerOperator::clear>(premultiplied, swap);
    case LayerOperator::copy: return pick<LayerOperator::copy>(premultiplied, swap);
    case LayerOperator::destination: return pick<LayerOperator::destination>(premultiplied, swap);
    case LayerOperator::sourceover: return pick<LayerOperator::sourceover>(premultiplied, swap);
    case LayerOperator::destinationover: return pick<LayerOperator::destinationover>(premultiplied, swap);
    case LayerOperator::sourcein: return pick<LayerOperator::sourcein>(premultiplied, swap);
    case LayerOperator::destinationin: return pick<LayerOperator::destinationin>(premultiplied, swap);
    case LayerOperator::sourceout: return pick<LayerOperator::sourceout>(premultiplied, swap);
    case LayerOperator::destinationout: return pick<LayerOperator::destinationout>(premultiplied, swap);
    case LayerOperator::sourceatop: return pick<LayerOperator::sourceatop>(premultiplied, swap);
    case LayerOperator::destinationatop: return pick<LayerOperator::destinationatop>(premultiplied, swap);
    case LayerOperator::exclusiveor: return pick<LayerOperator::exclusiveor>(premultiplied, swap);
    case LayerOperator::lighter: return pick<LayerOperator::lighter>(premultiplied, swap);
    }
    return nullptr;
}

}  // namespace pixel::layerrows
