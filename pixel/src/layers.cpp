// The layer model: the W3C blending step and Porter-Duff operators in exact arithmetic.
#include <pixel/layers.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pixel/simd.h>

#include "exact.h"
#include "layerrows.h"

namespace pixel {

namespace {

using exact::Q;
using exact::Surd;

// Combines a source pixel with a backdrop pixel, first for one 32-bit word and then for whole
// images. compositelayer tries integer fractions, then double precision that refuses results too
// near a rounding boundary, and finally rationals, so a cheaper path hands over a pixel it cannot
// settle instead of guessing. Words carry alpha in the top byte, then red, green and blue; load
// and store translate these to the byte order of an image. compositelayerrows clips the layer,
// detaches a source that overlaps the destination, picks one row routine and shares the rows among
// threads. Pixels a row routine marks as unsure go back through compositelayer before their
// originals are lost.
const Q kZero(0), kOne(1), kHalf(1, 2), kQuarter(1, 4);

// Lifts a rational into Surd so that all modes share one return type, although only soft-light's
// square-root branch needs more than a rational.
Surd rational(const Q& q) { return Surd{q, Q(), 0}; }

// --- the separable modes, B(Cb, Cs) per channel ---
Q multiplyq(const Q& cb, const Q& cs) { return cb * cs; }
// Equals 1 - (1 - cb)(1 - cs), so inputs in 0..1 stay in 0..1: two halves give 1/2 + 1/2 - 1/4 =
// 3/4.
Q screenq(const Q& cb, const Q& cs) { return cb + cs - cb * cs; }
// The two halves meet at cs = 1/2, where multiply by 1 and screen with 0 both give cb, so the
// choice of <= over < does not change the result.
Q hardlightq(const Q& cb, const Q& cs) {
    const Q twice = cs * Q(2);
    return cs <= kHalf ? multiplyq(cb, twice) : screenq(cb, twice - kOne);
}

// Expects both colours in 0..1, as straight delivers them; the divisions in dodge and burn rely on
// the order of the tests before them.
Surd separable(LayerMode mode, const Q& cb, const Q& cs) {
    switch (mode) {
    case LayerMode::normal: return rational(cs);
    case LayerMode::multiply: return rational(multiplyq(cb, cs));
    case LayerMode::screen: return rational(screenq(cb, cs));
    // Overlay is hard-light with the roles exchanged, hence the swapped arguments: here the
    // backdrop chooses between multiply and screen.
    case LayerMode::overlay: return rational(hardlightq(cs, cb));
    case LayerMode::darken: return rational(exact::min(cb, cs));
    case LayerMode::lighten: return rational(exact::max(cb, cs));
    case LayerMode::colordodge:
        // A black backdrop is decided before a white source, so cb = 0 with cs = 1 gives 0. The
        // next test then keeps 1 - cs from being a zero divisor. For cb = 1/4 and cs = 1/2 the
        // quotient is 1/2.
        if (exact::sign(cb) == 0) return rational(kZero);
        if (cs == kOne) return rational(kOne);
        return rational(exact::min(kOne, cb / (kOne - cs)));
    case LayerMode::colorburn:
        // Mirror image of dodge: a white backdrop wins even over a black source, and the test for
        // cs = 0 must come before the division by cs. For cb = 3/4 and cs = 1/2 the result is 1 -
        // (1/4) / (1/2) = 1/2.
        if (cb == kOne) return rational(kOne);
        if (exact::sign(cs) == 0) return rational(kZero);
        return rational(kOne - exact::min(kOne, (kOne - cb) / cs));
    case LayerMode::hardlight: return rational(hardlightq(cb, cs));
    case LayerMode::softlight: {
        if (cs <= kHalf) return rational(cb - (kOne - cs * Q(2)) * cb * (kOne - cb));
        const Q k = cs * Q(2) - kOne;
        // The cubic stands in for the square root in dark backdrops and joins it at the limit: for
        // cb = 1/4 it gives ((4 - 12) / 4 + 4) / 4 = 1/2, which is sqrt(1/4).
        if (cb <= kQuarter) {
            const Q d = ((cb * Q(16) - Q(12)) * cb + Q(4)) * cb;
            return rational(cb + k * (d - cb));
        }
        // cb + k (sqrt(cb) - cb)
        return exact::squareroot(cb) * k + (cb - k * cb);
    }
    case LayerMode::difference: return rational(cb < cs ? cs - cb : cb - cs);
    case LayerMode::exclusion: return rational(cb + cs - Q(2) * cb * cs);
    default: return rational(cs);
    }
}

// --- the non-separable modes ---
using Colour = std::array<Q, 3>;

// The weights add up to 100, so a grey keeps its own value and adding d to all three channels
// raises the luminosity by exactly d; setlum depends on that.
Q lum(const Colour& c) { return (c[0] * Q(30) + c[1] * Q(59) + c[2] * Q(11)) * Q(1, 100); }

// Pulls channels back into 0..1 towards the luminosity l, which stays unchanged. n and x are
// measured once, before either correction. That suffices because setlum shifts colours whose
// channels span at most 1, so a colour cannot lie below 0 and above 1 at once.
Colour clipcolour(Colour c) {
    const Q l = lum(c);
    const Q n = exact::min(exact::min(c[0], c[1]), c[2]);
    const Q x = exact::max(exact::max(c[0], c[1]), c[2]);
    // Here n < 0 while l, the luminosity asked for, is at least 0, so the divisor is positive. The
    // lowest channel lands on 0: with l = 0.3 and n = -0.1, 0.3 - 0.4 * 0.3 / 0.4 = 0.
    if (exact::sign(n) < 0)
        for (auto& v : c) v = l + (v - l) * l / (l - n);
    // The same scaling at the other end: x > 1 >= l keeps the divisor positive, and the highest
    // channel lands on 1.
    if (x > kOne)
        for (auto& v : c) v = l + (v - l) * (kOne - l) / (x - l);
    return c;
}

// Moves all channels by the same amount, which keeps their differences, and leaves any overshoot
// to clipcolour.
Colour setlum(Colour c, const Q& l) {
    const Q d = l - lum(c);
    for (auto& v : c) v = v + d;
    return clipcolour(c);
}

Q sat(const Colour& c) {
    return exact::max(exact::max(c[0], c[1]), c[2]) - exact::min(exact::min(c[0], c[1]), c[2]);
}

// Stretches the colour so that its lowest channel is 0 and its highest is s, with the middle one
// in proportion. (0.2, 0.5, 0.8) with s = 0.3 becomes (0, 0.15, 0.3).
Colour setsat(const Colour& c, const Q& s) {
    // Sorting indices instead of values lets each result be written back to the channel it came
    // from.
    std::array<int, 3> order{0, 1, 2};  // indices of min, mid, max
    std::sort(order.begin(), order.end(), [&](int a, int b) { return c[static_cast<std::size_t>(a)] < c[static_cast<std::size_t>(b)]; });
    const Q& lo = c[static_cast<std::size_t>(order[0])];
    const Q& mid = c[static_cast<std::size_t>(order[1])];
    const Q& hi = c[static_cast<std::size_t>(order[2])];
    Colour out;
    // A grey has no spread to divide by; the middle and highest entries then keep the value Q gets
    // by default construction, and s has no effect.
    if (hi > lo) {
        out[static_cast<std::size_t>(order[1])] = (mid - lo) * s / (hi - lo);
        out[static_cast<std::size_t>(order[2])] = s;
    }
    out[static_cast<std::size_t>(order[0])] = kZero;
    return out;
}

// The outer setlum fixes the luminosity last, because changing the saturation also changes it.
// Three modes keep the backdrop's luminosity; luminosity itself keeps the backdrop's colour and
// takes the source's luminosity.
Colour nonseparable(LayerMode mode, const Colour& cb, const Colour& cs) {
    switch (mode) {
    case LayerMode::hue: return setlum(setsat(cs, sat(cb)), lum(cb));
    case LayerMode::saturation: return setlum(setsat(cb, sat(cs)), lum(cb));
    case LayerMode::color: return setlum(cs, lum(cb));
    default: return setlum(cb, lum(cs));  // luminosity
    }
}

// Relies on the order of the enumeration: every mode from hue onwards is taken as non-separable. A
// separable mode added behind hue would end up in nonseparable's default case.
bool isnonseparable(LayerMode m) { return m >= LayerMode::hue; }

// --- pixels ---
struct Px {
    int c[3];  // red, green, blue
    int a;
};
// Widens the bytes to int so that later products and differences such as 255 - a neither wrap nor
// turn unsigned.
Px unpack(std::uint32_t v) {
    return {{static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)},
            static_cast<int>(v >> 24)};
}
// Does not mask its fields: each must already be 0..255, or it would spill into its neighbours.
std::uint32_t pack(const Px& p) {
    return static_cast<std::uint32_t>(p.a) << 24 | static_cast<std::uint32_t>(p.c[0]) << 16 |
           static_cast<std::uint32_t>(p.c[1]) << 8 | static_cast<std::uint32_t>(p.c[2]);
}

// A channel's straight colour in 0..1.
Q straight(int c, int a, bool premultiplied) {
    if (!premultiplied) return Q(c, 255);
    // Zero alpha counts as black instead of dividing by zero. Below, a premultiplied channel
    // larger than its alpha is cut to the alpha, so 200 under alpha 100 counts as 1.
    if (a == 0) return kZero;
    return Q(std::min(c, a), a);
}
// The straight 8-bit value a catalogue member is given.
int straight8(int c, int a, bool premultiplied) {
    if (!premultiplied) return c;
    if (a == 0) return 0;
    // Multiplying before the single division keeps the rounding exact: c = 1 with a = 2 is 127.5,
    // and (510 + 2) / 4 = 128.
    return (2 * 255 * std::min(c, a) + a) / (2 * a);  // round(255 c / a), halves up
}

// Computes B for all three channels. A member takes precedence over the mode and works on 8-bit
// values derived from s and d, while the built-in modes use the unrounded cs and cb.
std::array<Surd, 3> blended(const Layering& how, const Px& s, const Px& d, const Colour& cs, const Colour& cb) {
    std::array<Surd, 3> out;
    if (how.member) {
        int r = 0, g = 0, b = 0;
        const bool pm = how.premultiplied;
        how.member(straight8(s.c[0], s.a, pm), straight8(s.c[1], s.a, pm), straight8(s.c[2], s.a, pm),
                   straight8(d.c[0], d.a, pm), straight8(d.c[1], d.a, pm), straight8(d.c[2], d.a, pm), r, g, b);
        const int v[3] = {r, g, b};
        // A member may answer outside the byte range, so its values are clamped before they become
        // fractions of 255.
        for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(k)] = rational(Q(std::clamp(v[k], 0, 255), 255));
    } else if (isnonseparable(how.mode)) {
        const Colour c = nonseparable(how.mode, cb, cs);
        for (std::size_t k = 0; k < 3; ++k) out[k] = rational(c[k]);
    } else {
        for (std::size_t k = 0; k < 3; ++k) out[k] = separable(how.mode, cb[k], cs[k]);
    }
    return out;
}

// fa weighs the source and fb the backdrop, so the result alpha is as * fa + ab * fb. That sum can
// pass 1 with lighter alone, and the callers cap it there. fractions255 holds the same table in
// integers, and a change here has to be made there too.
void fractions(LayerOperator op, const Q& as, const Q& ab, Q& fa, Q& fb) {
    switch (op) {
    case LayerOperator::clear: fa = kZero, fb = kZero; break;
    case LayerOperator::copy: fa = kOne, fb = kZero; break;
    case LayerOperator::destination: fa = kZero, fb = kOne; break;
    case LayerOperator::sourceover: fa = kOne, fb = kOne - as; break;
    case LayerOperator::destinationover: fa = kOne - ab, fb = kOne; break;
    case LayerOperator::sourcein: fa = ab, fb = kZero; break;
    case LayerOperator::destinationin: fa = kZero, fb = as; break;
    case LayerOperator::sourceout: fa = kOne - ab, fb = kZero; break;
    case LayerOperator::destinationout: fa = kZero, fb = kOne - as; break;
    case LayerOperator::sourceatop: fa = ab, fb = kOne - as; break;
    case LayerOperator::destinationatop: fa = kOne - ab, fb = as; break;
    case LayerOperator::exclusiveor: fa = kOne - ab, fb = kOne - as; break;
    case LayerOperator::lighter: fa = kOne, fb = kOne; break;
    }
}

// Clamps in the wide type first, since narrowing to int before the clamp could turn a large value
// into a plausible small one.
int to8(exact::i128 v) { return static_cast<int>(std::clamp<exact::i128>(v, 0, 255)); }

void checkopacity(int opacity) {
    if (opacity < 0 || opacity > 255)
        throw std::invalid_argument("layer opacity must be 0..255, not " + std::to_string(opacity));
}


// Declared ahead because compositelayer calls it before its definition in the second unnamed
// namespace, which is the same namespace as this one.
std::uint32_t exactlayer(std::uint32_t src, std::uint32_t dst, const Layering& how);

// --- the integer path: the same exact values without rationals in lowest terms ---
// For the separable modes the blended value is a fraction NB / DB of small integers, and the
// whole result a fraction N / Q of integers below 2^64 (below 2^127 for soft-light's
// polynomial branches), rounded half up by one division. Cases it does not cover (the
// non-separable modes, soft-light's square-root branch, an opacity other than 255) return
// false and go the rational way.

// floor((2n + q) / (2q)): n / q rounded half up.
template <class U>
int roundratio(U n, U q) {
    // Needs a nonnegative n, a positive q and room for 2n + q in U. For 1 / 2 it computes (2 + 2)
    // / 4 = 1.
    return static_cast<int>((2 * n + q) / (2 * q));
}

// B as nb / db from a channel's straight colours x / bx (source) and y / by (backdrop).
// False for soft-light's square-root branch.
template <class U>
bool separableratio(LayerMode mode, std::int64_t x, std::int64_t bx, std::int64_t y, std::int64_t by, U& nb, U& db) {
    using I = std::int64_t;
    // Numerators are formed in signed arithmetic because terms are subtracted, but every finished
    // one is nonnegative, so the conversion to U keeps its value. The fractions are not reduced;
    // channelresult works with any positive db.
    auto set = [&](I n, I d) {
        nb = static_cast<U>(n);
        db = static_cast<U>(d);
        return true;
    };
    switch (mode) {
    case LayerMode::normal: return set(x, bx);
    case LayerMode::multiply: return set(x * y, bx * by);
    case LayerMode::screen: return set(y * bx + x * by - x * y, bx * by);
    case LayerMode::overlay:
        // Compares cb with 1/2 without dividing. x = 128 and y = 64 over 255 take this branch and
        // give 16384 / 65025, about 0.25.
        if (2 * y <= by) return set(2 * x * y, bx * by);
        return set(x * by + (2 * y - by) * bx - x * (2 * y - by), bx * by);
    case LayerMode::darken: return set(std::min(x * by, y * bx), bx * by);
    case LayerMode::lighten: return set(std::max(x * by, y * bx), bx * by);
    case LayerMode::colordodge:
        if (y == 0) return set(0, 1);
        if (x == bx) return set(1, 1);
        // The cross-multiplied form of cb >= 1 - cs, where dodge saturates. What passes below is
        // under 1: y = 51 and x = 102 over 255 give 13005 / 39015 = 1/3.
        if (y * bx >= by * (bx - x)) return set(1, 1);
        return set(y * bx, by * (bx - x));
    case LayerMode::colorburn:
        if (y == by) return set(1, 1);
        if (x == 0) return set(0, 1);
        // The cross-multiplied form of (1 - cb) / cs >= 1. Settling it here also keeps the
        // numerator of the next line positive.
        if ((by - y) * bx >= by * x) return set(0, 1);
        return set(by * x - (by - y) * bx, by * x);
    case LayerMode::hardlight:
        if (2 * x <= bx) return set(2 * x * y, bx * by);
        return set(y * bx + (2 * x - bx) * by - y * (2 * x - bx), bx * by);
    case LayerMode::softlight:
        if (2 * x <= bx) return set(y * bx * by - (bx - 2 * x) * y * (by - y), bx * by * by);
        if (4 * y <= by) {
            // cb + (2cs - 1)(((16 cb - 12) cb + 4) cb - cb) over bx by^3
            const I poly = ((16 * y - 12 * by) * y + 4 * by * by) * y - y * by * by;
            nb = static_cast<U>(y * bx * by * by) + static_cast<U>(2 * x - bx) * static_cast<U>(poly);
            db = static_cast<U>(bx) * static_cast<U>(by * by * by);
            return true;
        }
        // The root is generally irrational, so no nb / db can hold it; both outputs are left as
        // they were and the caller gives up the pixel.
        return false;
    case LayerMode::difference: return set(x * by > y * bx ? x * by - y * bx : y * bx - x * by, bx * by);
    case LayerMode::exclusion: return set(y * bx + x * by - 2 * x * y, bx * by);
    default: return false;
    }
}

// The weights of fractions scaled by 255, with a as the source alpha and e as the backdrop alpha.
// Both tables must agree, or a pixel's result would depend on the path that computed it.
void fractions255(LayerOperator op, int a, int e, int& fa, int& fb) {
    switch (op) {
    case LayerOperator::clear: fa = 0, fb = 0; break;
    case LayerOperator::copy: fa = 255, fb = 0; break;
    case LayerOperator::destination: fa = 0, fb = 255; break;
    case LayerOperator::sourceover: fa = 255, fb = 255 - a; break;
    case LayerOperator::destinationover: fa = 255 - e, fb = 255; break;
    case LayerOperator::sourcein: fa = e, fb = 0; break;
    case LayerOperator::destinationin: fa = 0, fb = a; break;
    case LayerOperator::sourceout: fa = 255 - e, fb = 0; break;
    case LayerOperator::destinationout: fa = 0, fb = 255 - a; break;
    case LayerOperator::sourceatop: fa = e, fb = 255 - a; break;
    case LayerOperator::destinationatop: fa = 255 - e, fb = a; break;
    case LayerOperator::exclusiveor: fa = 255 - e, fb = 255 - a; break;
    case LayerOperator::lighter: fa = 255, fb = 255; break;
    }
}

// One channel's result from B = nb / db. x / bx and y / by are the straight colours.
template <class U>
int channelresult(U nb, U db, std::int64_t x, std::int64_t bx, std::int64_t y, std::int64_t by, int a, int e, int fa,
                  int fb, bool pm, bool lighter, U m) {
    // co = N / (255^3 bx db by)
    const U n = static_cast<U>(a * fa) * ((static_cast<U>((255 - e) * x) * db + static_cast<U>(e * bx) * nb) * static_cast<U>(by)) +
                static_cast<U>(255 * e * fb) * static_cast<U>(y * bx) * db;
    // The denominator without its powers of 255: co is n / (255^3 base). The first term of n is
    // the source's share, mixed from x / bx and B by the backdrop alpha e; the second is the
    // backdrop's share.
    const U base = static_cast<U>(bx * by) * db;
    if (lighter && n >= base * static_cast<U>(255 * 255 * 255)) return 255;  // co clamped to 1 (ao is 1 too)
    // Premultiplied output is 255 co, which leaves 255^2 in the denominator. Straight output is
    // 255 co / ao, and with ao = m / 255^2 all powers of 255 cancel, leaving base * m. Opaque over
    // opaque by source-over thus reduces to 255 nb / db.
    return pm ? roundratio<U>(n, base * static_cast<U>(255 * 255)) : roundratio<U>(n, base * m);
}

bool fastlayer(std::uint32_t src, std::uint32_t dst, const Layering& how, std::uint32_t& out) {
    // A member makes the mode irrelevant, so it is accepted here whatever the mode says.
    if (how.opacity != 255 || (!how.member && isnonseparable(how.mode))) return false;
    const Px s = unpack(src), d = unpack(dst);
    const bool pm = how.premultiplied;
    int fa = 0, fb = 0;
    fractions255(how.op, s.a, d.a, fa, fb);
    const bool lighter = how.op == LayerOperator::lighter;
    std::int64_t m = static_cast<std::int64_t>(s.a) * fa + static_cast<std::int64_t>(d.a) * fb;  // ao = m / 255^2
    if (lighter) m = std::min<std::int64_t>(m, 255 * 255);
    // A fully transparent result is written as an all-zero word, and the return also keeps m from
    // becoming a zero divisor in channelresult.
    if (m == 0) {
        out = 0;
        return true;
    }
    Px o{};
    // This is m / 255 rounded half up. Source alpha 128 over an opaque backdrop gives m = 128 *
    // 255 + 255 * 127 = 65025 and so alpha 255.
    o.a = static_cast<int>((2 * m + 255) / 510);
    // When the source has no weight, B cannot affect the pixel. Skipping it spares the call to the
    // member and lets soft-light avoid its root branch.
    const bool sourcecounts = s.a * fa != 0;
    int member[3] = {0, 0, 0};
    if (how.member && sourcecounts) {
        how.member(straight8(s.c[0], s.a, pm), straight8(s.c[1], s.a, pm), straight8(s.c[2], s.a, pm),
                   straight8(d.c[0], d.a, pm), straight8(d.c[1], d.a, pm), straight8(d.c[2], d.a, pm), member[0],
                   member[1], member[2]);
    }
    for (int k = 0; k < 3; ++k) {
        // Straight colours as x / bx and y / by.
        std::int64_t x = s.c[k], bx = 255, y = d.c[k], by = 255;
        if (pm) {
            // With zero alpha the colour becomes 0 / 1 instead of 0 / 0, so bx and by stay
            // positive in every denominator.
            x = s.a ? std::min(s.c[k], s.a) : 0, bx = s.a ? s.a : 1;
            y = d.a ? std::min(d.c[k], d.a) : 0, by = d.a ? d.a : 1;
        }
        if (!sourcecounts) {
            // The placeholders 0 / 1 for B and for the source, together with fa = 0, remove the
            // source term and leave the backdrop's share.
            o.c[k] = channelresult<std::uint64_t>(0, 1, 0, 1, y, by, s.a, d.a, 0, fb, pm, lighter, static_cast<std::uint64_t>(m));
            continue;
        }
        if (how.member) {
            o.c[k] = channelresult<std::uint64_t>(static_cast<std::uint64_t>(std::clamp(member[k], 0, 255)), 255, x, bx, y, by,
                                                  s.a, d.a, fa, fb, pm, lighter, static_cast<std::uint64_t>(m));
        } else if (how.mode == LayerMode::softlight) {  // its polynomial branches; the root goes the floating way
            // Soft-light's db can reach 255^4, which takes n to about 255^9 or 2^72, so this mode
            // needs the 128-bit type.
            exact::u128 nb = 0, db = 1;
            // One channel on the root branch gives up the whole pixel. Channels already computed
            // are dropped, which does no harm because out is not written before the end.
            if (!separableratio<exact::u128>(how.mode, x, bx, y, by, nb, db)) return false;
            o.c[k] = channelresult<exact::u128>(nb, db, x, bx, y, by, s.a, d.a, fa, fb, pm, lighter, static_cast<exact::u128>(m));
        } else {
            std::uint64_t nb = 0, db = 1;
            // The returned flag can be ignored: false comes from soft-light's root and the
            // non-separable modes, and neither reaches this branch.
            separableratio<std::uint64_t>(how.mode, x, bx, y, by, nb, db);
            o.c[k] = channelresult<std::uint64_t>(nb, db, x, bx, y, by, s.a, d.a, fa, fb, pm, lighter, static_cast<std::uint64_t>(m));
        }
    }
    out = pack(o);
    return true;
}


// --- the floating path: soft-light and the non-separable modes in double precision ---
// Their exact values need square roots or long chains of divisions; in double precision
// each result is within about 1e-6 of its exact value (the formulas' steps are bounded:
// ClipColor's quotients are at most 1 / 0.11 and a straight colour divides by an alpha of
// at least 1 / 65025). A result further than 1e-4 from a rounding boundary therefore rounds
// as its exact value does; any nearer (exact halves among them) is recomputed exactly.
constexpr double kGuard = 1e-4;

// The double versions of lum, clipcolour, setlum, sat and setsat follow from here. They must keep
// the same formulas, because kGuard allows for rounding error and not for a different definition.
double lumd(const double* c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
void clipd(double* c) {
    const double l = lumd(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0)
        for (int k = 0; k < 3; ++k) c[k] = l + (c[k] - l) * l / (l - n);
    if (x > 1)
        for (int k = 0; k < 3; ++k) c[k] = l + (c[k] - l) * (1 - l) / (x - l);
}
void setlumd(double* c, double l) {
    const double d = l - lumd(c);
    for (int k = 0; k < 3; ++k) c[k] += d;
    clipd(c);
}
double satd(const double* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
void setsatd(double* c, double s) {
    const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    // Needs no sorting: the lowest channel gives 0 and the highest gives s by the formula itself.
    // hi and lo are read beforehand, so the colour can be overwritten in place.
    for (int k = 0; k < 3; ++k) c[k] = hi > lo ? (c[k] - lo) * s / (hi - lo) : 0.0;
}
double softlightd(double cb, double cs) {
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
}

bool floatlayer(std::uint32_t src, std::uint32_t dst, const Layering& how, std::uint32_t& out) {
    // Takes on just what fastlayer leaves open at full opacity; the other separable modes and the
    // members are already settled there.
    if (how.opacity != 255 || how.member || !(isnonseparable(how.mode) || how.mode == LayerMode::softlight)) return false;
    const Px s = unpack(src), d = unpack(dst);
    const bool pm = how.premultiplied;
    int fa = 0, fb = 0;
    fractions255(how.op, s.a, d.a, fa, fb);
    const bool lighter = how.op == LayerOperator::lighter;
    std::int64_t m = static_cast<std::int64_t>(s.a) * fa + static_cast<std::int64_t>(d.a) * fb;
    if (lighter) m = std::min<std::int64_t>(m, 255 * 255);
    if (m == 0) {
        out = 0;
        return true;
    }
    Px o{};
    // Alpha comes from the integer m and is exact; doubles carry the colour alone, so no guard is
    // needed here.
    o.a = static_cast<int>((2 * m + 255) / 510);
    double cs[3], cb[3], b[3];
    for (int k = 0; k < 3; ++k) {
        cs[k] = pm ? (s.a ? std::min(s.c[k], s.a) / static_cast<double>(s.a) : 0.0) : s.c[k] / 255.0;
        cb[k] = pm ? (d.a ? std::min(d.c[k], d.a) / static_cast<double>(d.a) : 0.0) : d.c[k] / 255.0;
    }
    switch (how.mode) {
    case LayerMode::softlight:
        for (int k = 0; k < 3; ++k) b[k] = softlightd(cb[k], cs[k]);
        break;
    case LayerMode::hue:
        // The helpers change their argument in place. They work on the copy b because the weighted
        // sum further down still needs the original cs and cb.
        std::copy(cs, cs + 3, b);
        setsatd(b, satd(cb));
        setlumd(b, lumd(cb));
        break;
    case LayerMode::saturation:
        std::copy(cb, cb + 3, b);
        setsatd(b, satd(cs));
        setlumd(b, lumd(cb));
        break;
    case LayerMode::color:
        std::copy(cs, cs + 3, b);
        setlumd(b, lumd(cb));
        break;
    default:  // luminosity
        std::copy(cb, cb + 3, b);
        setlumd(b, lumd(cs));
        break;
    }
    // wa and wb are the shares of source and backdrop in the result, and ao is their sum, capped
    // at 1 for lighter. m is not zero here, so the division by ao is defined.
    const double as = s.a / 255.0, ab = d.a / 255.0, wa = as * (fa / 255.0), wb = ab * (fb / 255.0);
    const double ao = static_cast<double>(m) / (255.0 * 255.0);
    for (int k = 0; k < 3; ++k) {
        double co = wa * ((1 - ab) * cs[k] + ab * b[k]) + wb * cb[k];
        if (lighter) {
            // Close to 1, rounding error could decide whether the cap applies, so the pixel is
            // left to the exact path.
            if (std::fabs(co - 1) < kGuard) return false;
            co = std::min(co, 1.0);
        }
        const double v = pm ? 255 * co : 255 * co / ao;
        const double f = v - std::floor(v);
        // The fraction .5 is where rounding switches. v = 127.50003 lies within the guard and is
        // refused, while 127.52 is far enough away to become 128.
        if (std::fabs(f - 0.5) < kGuard) return false;
        o.c[k] = static_cast<int>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
    }
    out = pack(o);
    return true;
}

}  // namespace

// Opacity is checked before any path runs, so an invalid value throws even where the pixel would
// come out transparent.
std::uint32_t compositelayer(std::uint32_t src, std::uint32_t dst, const Layering& how) {
    checkopacity(how.opacity);
    // The order runs from integers to doubles. A path that returns false has not written fast, and
    // the pixel starts afresh in the next one.
    if (std::uint32_t fast = 0; fastlayer(src, dst, how, fast) || floatlayer(src, dst, how, fast)) return fast;
    return exactlayer(src, dst, how);
}

namespace {

// The rational way, for every case.
std::uint32_t exactlayer(std::uint32_t src, std::uint32_t dst, const Layering& how) {
    const Px s = unpack(src), d = unpack(dst);
    const bool pm = how.premultiplied;
    // Opacity scales the source alpha before the operator's weights are taken, so sourceover at
    // half opacity also lets more of the backdrop through.
    const Q as = Q(s.a * how.opacity, 255 * 255), ab = Q(d.a, 255);
    Q fa, fb;
    fractions(how.op, as, ab, fa, fb);
    const Q sw = as * fa, bw = ab * fb;  // weights of the blended source and of the backdrop
    Q ao = sw + bw;
    const bool lighter = how.op == LayerOperator::lighter;
    if (lighter) ao = exact::min(ao, kOne);
    Px out{};
    out.a = to8(exact::roundhalfup(ao * Q(255)));
    // Must come before the division by ao further down. It gives the same zero word as the other
    // paths.
    if (exact::sign(ao) == 0) return pack(Px{{0, 0, 0}, 0});
    Colour cs, cb;
    for (std::size_t k = 0; k < 3; ++k) {
        cs[k] = straight(s.c[k], s.a, pm);
        cb[k] = straight(d.c[k], d.a, pm);
    }
    std::array<Surd, 3> b{};
    const bool sourcecounts = exact::sign(sw) != 0;
    // As in fastlayer, a source without weight is not blended, so a member is not called for it.
    if (sourcecounts) b = blended(how, s, d, cs, cb);
    for (std::size_t k = 0; k < 3; ++k) {
        Surd co = rational(cb[k] * bw);
        if (sourcecounts) {
            // Cs' = (1 - ab) Cs + ab B, weighted by as Fa.
            const Surd csp = b[k] * ab + cs[k] * (kOne - ab);
            co = csp * sw + co;
        }
        // lighter can add up to more than 1; the cap comes before the scaling to 255, just as ao
        // was capped above.
        if (lighter) co = exact::min(co, kOne);
        // 255 / ao is formed as a rational first, so the surd is scaled in one step and rounded
        // once.
        const Surd value = pm ? co * Q(255) : co * (Q(255) / ao);
        out.c[k] = to8(exact::roundhalfup(value));
    }
    return pack(out);
}

}  // namespace

// Blends plain colours without alpha. A member receives the values and writes the results
// directly, without the clamping that blended applies.
void blendlayercolour(const Layering& how, int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {
    if (how.member) {
        how.member(sr, sg, sb, dr, dg, db, r, g, b);
        return;
    }
    // Opaque over opaque by source-over leaves round(255 B) itself.
    auto word = [](int red, int green, int blue) {
        // Keeps the low eight bits of each channel, so inputs have to be 0..255: 256 would turn
        // into 0.
        return 0xFF000000u | static_cast<std::uint32_t>(red & 0xFF) << 16 | static_cast<std::uint32_t>(green & 0xFF) << 8 |
               static_cast<std::uint32_t>(blue & 0xFF);
    };
    // Takes just the mode from how; operator, opacity and premultiplication have their default
    // values here, whatever the caller set.
    const std::uint32_t v = compositelayer(word(sr, sg, sb), word(dr, dg, db), Layering{how.mode});
    r = static_cast<int>(v >> 16 & 0xFF);
    g = static_cast<int>(v >> 8 & 0xFF);
    b = static_cast<int>(v & 0xFF);
}

// --- whole images ---
namespace {

// Builds the word from single bytes, so it works on either endianness and at any alignment. rgba
// tells whether red is byte 0 or byte 2.
std::uint32_t load(const std::uint8_t* p, bool rgba) {
    const int r = p[rgba ? 0 : 2], g = p[1], b = p[rgba ? 2 : 0], a = p[3];
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}
void store(std::uint8_t* p, std::uint32_t v, bool rgba) {
    p[rgba ? 0 : 2] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[rgba ? 2 : 0] = static_cast<std::uint8_t>(v);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// An image with zero width or height passes without data or a valid pitch, since no pixel of it
// will be touched. Otherwise the pitch has to be positive and cover a row, which also rules out
// bottom-up images.
void checkrows(const PixelRows& r, const char* what) {
    if (r.width < 0 || r.height < 0) throw std::invalid_argument(std::string(what) + ": negative size");
    if (r.width > 0 && r.height > 0) {
        if (!r.data) throw std::invalid_argument(std::string(what) + ": no pixel data");
        if (r.pitch < static_cast<std::ptrdiff_t>(r.width) * 4)
            throw std::invalid_argument(std::string(what) + ": pitch below width x 4");
    }
}

}  // namespace

// Places src with its top left corner at x, y, which may be negative or outside dst. All arguments
// are checked before the first pixel is written. threads = 0 lets the pixel count decide how many
// threads to use.
void compositelayerrows(const PixelRows& dst, int x, int y, const PixelRows& src, const Layering& how,
                        unsigned threads) {
    checkrows(dst, "destination");
    checkrows(src, "source");
    checkopacity(how.opacity);
    // The overlap of src (at x, y) with dst, in 64 bits so no position overflows.
    const long long x0 = std::max<long long>(0, x), y0 = std::max<long long>(0, y);
    // A source 50 wide at x = -10 over a destination 100 wide gives x0 = 0 and x1 = 40, so w is 40
    // and reading starts at sx = 10.
    const long long x1 = std::min<long long>(dst.width, static_cast<long long>(x) + src.width);
    const long long y1 = std::min<long long>(dst.height, static_cast<long long>(y) + src.height);
    // Also catches empty images, so from here on both data pointers are known to be set.
    if (x0 >= x1 || y0 >= y1) return;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    const int sx = static_cast<int>(x0 - x), sy = static_cast<int>(y0 - y);

    // A source sharing memory with the destination is read as it was: copy its part first.
    PixelRows from = src;
    std::vector<std::uint8_t> copy;
    const auto* sbegin = src.data;
    // The end is one past the last pixel of the last row, not height * pitch, because the final
    // row need not have its padding.
    const auto* send = src.data + (static_cast<std::ptrdiff_t>(src.height) - 1) * src.pitch + 4LL * src.width;
    const auto* dbegin = dst.data;
    const auto* dend = dst.data + (static_cast<std::ptrdiff_t>(dst.height) - 1) * dst.pitch + 4LL * dst.width;
    // Compares whole address ranges, so two side-by-side parts of one image count as sharing too
    // and merely cost a copy. Without the copy, pixels already composited could be read again as
    // source, and threads could read what others are writing.
    if (sbegin < dend && dbegin < send) {
        copy.resize(static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h));
        for (int j = 0; j < h; ++j)
            std::memcpy(copy.data() + static_cast<std::size_t>(j) * 4 * static_cast<std::size_t>(w),
                        src.data + static_cast<std::ptrdiff_t>(sy + j) * src.pitch + 4LL * sx, 4 * static_cast<std::size_t>(w));
        from = PixelRows{copy.data(), w, h, static_cast<std::ptrdiff_t>(w) * 4, src.rgba};
    }
    // The copy holds just the overlap, so reading starts at its origin; without one, the clipped
    // offset into src applies.
    const int fx = copy.empty() ? sx : 0, fy = copy.empty() ? sy : 0;

    // The blend mode normal at full opacity has whole-row loops; on a little-endian machine a
    // row's pixels are then words of the destination's byte order.
    // Vector rows where there are some, read and written in place.
    const bool little = std::endian::native == std::endian::little;
    // At most one of the four row routines is set, since each later choice requires the earlier
    // ones to be null. All of them need full opacity and no member; if none fits, each pixel goes
    // through compositelayer.
    const layerrows::LaneRow lanes = little && !how.member && how.opacity == 255
                                         ? layerrows::lanerow(how.mode, how.op, how.premultiplied, from.rgba != dst.rgba, vectorlevel())
                                         : nullptr;
    const layerrows::ModeLaneRow modelanes =
        little && !lanes && !how.member && how.opacity == 255
            ? layerrows::modelanerow(how.mode, how.premultiplied, from.rgba != dst.rgba, vectorlevel())
            : nullptr;
    const layerrows::Row fastrow =
        little && !lanes && !modelanes && !how.member && how.mode == LayerMode::normal && how.opacity == 255
            ? layerrows::normalrow(how.op, how.premultiplied, from.rgba != dst.rgba)
            : nullptr;
    const layerrows::ModeRow moderow =
        little && !lanes && !modelanes && !fastrow && !how.member && how.opacity == 255
            ? layerrows::moderow(how.mode, how.premultiplied, from.rgba != dst.rgba)
            : nullptr;
    layerrows::Fractions fractions = layerrows::fractionsof(how.op);
    fractions.bgra = !dst.rgba;
    // Handles rows j0 up to but not including j1 of the overlap. Its scratch buffers are local to
    // the call, so threads running it at once share none of them.
    auto rows = [&](int j0, int j1) {
        if (modelanes) {
            std::vector<std::uint8_t> unsure(static_cast<std::size_t>(w));
            for (int j = j0; j < j1; ++j) {
                const std::uint8_t* s = from.data + static_cast<std::ptrdiff_t>(fy + j) * from.pitch + 4LL * fx;
                std::uint8_t* d = dst.data + static_cast<std::ptrdiff_t>(y0 + j) * dst.pitch + 4LL * x0;
                // Zero means that no pixel of the row was left open, which saves scanning the
                // flags.
                if (modelanes(s, d, w, fractions, unsure.data()) == 0) continue;
                for (int i = 0; i < w; ++i)  // left as they were: computed exactly
                    if (unsure[static_cast<std::size_t>(i)])
                        store(d + 4 * i, compositelayer(load(s + 4 * i, from.rgba), load(d + 4 * i, dst.rgba), how), dst.rgba);
            }
            return;
        }
        if (lanes) {
            for (int j = j0; j < j1; ++j)
                lanes(from.data + static_cast<std::ptrdiff_t>(fy + j) * from.pitch + 4LL * fx,
                      dst.data + static_cast<std::ptrdiff_t>(y0 + j) * dst.pitch + 4LL * x0, w);
            return;
        }
        std::vector<std::uint32_t> sw, dw;
        std::vector<std::uint32_t> unsure;
        if (fastrow || moderow) {
            sw.resize(static_cast<std::size_t>(w));
            dw.resize(static_cast<std::size_t>(w));
            unsure.resize(static_cast<std::size_t>(w));
        }
        for (int j = j0; j < j1; ++j) {
            const std::uint8_t* s = from.data + static_cast<std::ptrdiff_t>(fy + j) * from.pitch + 4LL * fx;
            std::uint8_t* d = dst.data + static_cast<std::ptrdiff_t>(y0 + j) * dst.pitch + 4LL * x0;
            if (fastrow || moderow) {  // through aligned copies: the caller's rows need not be word-aligned
                std::memcpy(sw.data(), s, 4 * static_cast<std::size_t>(w));
                std::memcpy(dw.data(), d, 4 * static_cast<std::size_t>(w));
                if (fastrow) {
                    fastrow(sw.data(), dw.data(), w);
                } else {
                    moderow(sw.data(), dw.data(), w, fractions, unsure.data());
                    for (int i = 0; i < w; ++i)
                        if (unsure[static_cast<std::size_t>(i)])  // too near a boundary: exactly
                            store(reinterpret_cast<std::uint8_t*>(dw.data() + i),
                                  compositelayer(load(s + 4 * i, from.rgba), load(d + 4 * i, dst.rgba), how), dst.rgba);
                }
                // The destination row is overwritten only now, so the exact recomputation above
                // could still read its original pixels from d.
                std::memcpy(d, dw.data(), 4 * static_cast<std::size_t>(w));
                continue;
            }
            // The general loop, which also serves members, partial opacity and big-endian
            // machines.
            for (int i = 0; i < w; ++i)
                store(d + 4 * i, compositelayer(load(s + 4 * i, from.rgba), load(d + 4 * i, dst.rgba), how), dst.rgba);
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    unsigned n = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    // Vector rows are fast: a thread of their own is worth it only for as many pixels as
    // take them far longer than starting a thread (the blend mode normal moves pixels
    // about as fast as memory does; the product modes take about a nanosecond a pixel).
    const long long perthread = !lanes ? 65536 : how.mode == LayerMode::normal ? 1LL << 22 : 1LL << 19;
    // Applies to an automatic count only; an explicit one is kept. Without lanes, 512 x 512 pixels
    // / 65536 allow four threads, and a small image stays on the calling thread.
    if (threads == 0) n = std::min<unsigned>(n, static_cast<unsigned>(std::max(1LL, (1LL * w * h) / perthread)));
    // More threads than rows would find nothing to do, and 64 caps explicit requests as well.
    n = std::min<unsigned>({n, 64u, static_cast<unsigned>(h)});
#ifdef __EMSCRIPTEN__
    n = 1;  // a web page without shared memory has one thread
#endif
    if (n <= 1) {
        rows(0, h);
        return;
    }
#ifndef __EMSCRIPTEN__
    // Rows are handed out in short runs from a shared counter, so a thread on a busier core
    // takes fewer of them; each row is computed as the single-threaded loop computes it.
    const int run = std::clamp(16384 / std::max(w, 1), 1, h);
    // fetch_add gives each starting row to exactly one thread, so no two write the same row and no
    // lock is needed. A run is about 16384 pixels, 16 rows at width 1000. The counter may pass h,
    // which ends the loops, and the last run is cut to h.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int j = next.fetch_add(run); j < h; j = next.fetch_add(run)) rows(j, std::min(h, j + run));
    };
    std::vector<std::thread> pool;
    try {
        // Counts from 1 because the calling thread does its share through work() below.
        for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // The threads that started and the calling thread share the rows.
    }
    work();
    // Joining before the return is essential: the threads use next, copy and other locals of this
    // call by reference.
    for (auto& t : pool) t.join();
#endif
}

void compositelayerpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, const Layering& how,
                          unsigned threads) {
    auto rows = [](const platform::Pixmap& p, const char* what) {
        const auto f = p.format();
        if (f != platform::PixelFormat::RGBA32 && f != platform::PixelFormat::BGRA32)
            throw std::invalid_argument(std::string(what) + ": layers are composited on 32-bit pixmaps");
        // PixelRows has a single pointer type for both roles, so the const of the source is cast
        // away here; compositelayerrows only reads from its source.
        return PixelRows{const_cast<std::uint8_t*>(p.data()), p.width(), p.height(), p.pitch(),
                         f == platform::PixelFormat::RGBA32};
    };
    compositelayerrows(rows(dst, "destination"), x, y, rows(src, "source"), how, threads);
}

}  // namespace pixel
