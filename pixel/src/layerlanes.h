// The layer model's whole-row loops on vectors, included once per instruction set into its
// own namespace after vectorlanes.h (so no include guard, and nothing included here).
//
// Pixels are 16-bit lanes in the destination's byte order (vectorlanes.h); a source in the
// other order has its first and third lanes traded on load. Per pixel, a and e are the
// source's and the backdrop's alpha broadcast to all four lanes, x and y the channels (the
// alpha lane holds a and e themselves), fa and fb the operator's fractions on the 0..255
// scale. Every result is the exactly rounded value of the layers.h formula:
//
// Blend mode normal, premultiplied: round((fa x + fb y) / 255) in 16-bit lanes (the sum is
// at most 255 x 255, and in the alpha lane it is a fa + e fb, whose rounding by 255 is the
// alpha); lighter min(x + y, 255).
// Blend mode normal, straight: round(N / m), N = a fa X + e fb Y, m = a fa + e fb, in 32-bit
// lanes: the single-precision quotient is within one of the truth, and the remainder, exact
// in 32 bits, corrects it; the alpha lane round(m / 255).
// The separable modes whose premultiplied form is a sum of products of 8-bit values
// (multiply, screen, overlay, darken, lighten, hard-light, difference, exclusion),
// premultiplied: 255^2 as ab B = P(x, y, a, e) exactly (e.g. multiply x y, darken
// min(e x, a y)), then N = fa ((255 - e) x + P) + 255 fb y and round(N / 255^2), in 32-bit
// lanes (N <= 255^3 < 2^24; lighter clamps N there). The alpha lane takes P = a e. The same
// modes on straight colours in double precision, exactly (productstraight).

#define LAYER_LANE inline __attribute__((always_inline))
#define LAYER_INLINE __attribute__((always_inline))  // the blocks handed to the row loops

namespace layerlanes {

// Comparisons and selects on 32-bit lanes (two registers), by arithmetic: GCC lowers a
// comparison of vectors wider than a register lane by lane, in scalar code. Masks are all
// ones or all zeros per lane; every lane value here is far below 2^30 in size, so the
// differences do not overflow.
LAYER_LANE W pick(W mask, W a, W b) { return (mask & a) | (~mask & b); }
LAYER_LANE W below(W a, W b) { return (a - b) >> 31; }       // a < b
LAYER_LANE W atmost(W a, W b) { return (a - b - 1) >> 31; }  // a <= b
LAYER_LANE W iszero(W m) { return (m - 1) >> 31; }           // m == 0, for m >= 0
LAYER_LANE W lesser(W a, W b) { return pick(below(a, b), a, b); }
LAYER_LANE W greater(W a, W b) { return pick(below(b, a), a, b); }

// Alpha broadcast to its pixel's four lanes.
LAYER_LANE V alphaof(V v) { return perpixel<3, 3, 3, 3>(v); }
// The first and third lanes of every pixel traded.
LAYER_LANE V traded(V v) { return perpixel<2, 1, 0, 3>(v); }

template <LayerOperator Op>
LAYER_LANE void fractions(V a, V e, V& fa, V& fb) {
    const V full = V{} + 255, none = V{};
    if constexpr (Op == LayerOperator::clear) fa = none, fb = none;
    else if constexpr (Op == LayerOperator::copy) fa = full, fb = none;
    else if constexpr (Op == LayerOperator::destination) fa = none, fb = full;
    else if constexpr (Op == LayerOperator::sourceover) fa = full, fb = full - a;
    else if constexpr (Op == LayerOperator::destinationover) fa = full - e, fb = full;
    else if constexpr (Op == LayerOperator::sourcein) fa = e, fb = none;
    else if constexpr (Op == LayerOperator::destinationin) fa = none, fb = a;
    else if constexpr (Op == LayerOperator::sourceout) fa = full - e, fb = none;
    else if constexpr (Op == LayerOperator::destinationout) fa = none, fb = full - a;
    else if constexpr (Op == LayerOperator::sourceatop) fa = e, fb = full - a;
    else if constexpr (Op == LayerOperator::destinationatop) fa = full - e, fb = a;
    else if constexpr (Op == LayerOperator::exclusiveor) fa = full - e, fb = full - a;
    else fa = full, fb = full;  // lighter
}

// Pixels before the destination's first 64-byte boundary (none when its pixels are not
// 4-byte aligned): the loops start there, so no store of a whole register straddles two
// cache lines (rows from malloc start 16 bytes past one).
inline int headof(const std::uint8_t* d, int w) {
    const auto at = reinterpret_cast<std::uintptr_t>(d);
    if (at & 3) return 0;
    return std::min(w, static_cast<int>((64 - (at & 63)) & 63) / 4);
}

// The row loop: `block` maps kPixels source and destination pixels (as loaded) to the
// result; the head and a short tail go through a zeroed block on the stack.
template <bool Swap, class Block>
LAYER_LANE void rowloop(const std::uint8_t* s, std::uint8_t* d, int w, Block block) {
    auto partial = [&](int i, int count) LAYER_INLINE {
        std::uint8_t sb[4 * kPixels] = {}, db[4 * kPixels] = {};
        const std::size_t n = 4 * static_cast<std::size_t>(count);
        std::memcpy(sb, s + 4 * i, n);
        std::memcpy(db, d + 4 * i, n);
        V sv = load(sb);
        if constexpr (Swap) sv = traded(sv);
        store(db, block(sv, load(db)));
        std::memcpy(d + 4 * i, db, n);
    };
    const int head = headof(d, w);
    int i = 0;
    for (; i < head; i += kPixels) partial(i, std::min(kPixels, head - i));
    i = head;
    for (; i + kPixels <= w; i += kPixels) {
        V sv = load(s + 4 * i);
        if constexpr (Swap) sv = traded(sv);
        store(d + 4 * i, block(sv, load(d + 4 * i)));
    }
    if (i < w) partial(i, w - i);
}

// clear: transparent black whatever the pixels.
void cleared(const std::uint8_t*, std::uint8_t* d, int w) { std::memset(d, 0, 4 * static_cast<std::size_t>(w)); }

// Bytes: the pixels themselves, 8-bit lanes, in at most 32-byte vectors: these rows are
// bound by memory, and 64-byte accesses to rows not aligned to 64 bytes straddle cache
// lines every time (measured: AVX-512 ran them at about half the speed of AVX2).
constexpr int kByteVector = kBytes > 32 ? 32 : kBytes;
typedef std::uint8_t B8 __attribute__((vector_size(kByteVector)));
constexpr int kBytePixels = kByteVector / 4;

template <int A, int B, int C, int E, std::size_t... L>
LAYER_LANE B8 perbyte(B8 v, std::index_sequence<L...>) {
    return __builtin_shufflevector(
        v, v, static_cast<int>((L & ~std::size_t{3}) + (L % 4 == 0 ? A : L % 4 == 1 ? B : L % 4 == 2 ? C : E))...);
}
template <int A, int B, int C, int E>
LAYER_LANE B8 perbyte(B8 v) {
    return perbyte<A, B, C, E>(v, std::make_index_sequence<kByteVector>());
}
LAYER_LANE B8 bmin(B8 a, B8 b) { return a < b ? a : b; }

// A row loop on whole registers of bytes; the head and the tail as in rowloop.
template <bool Swap, class Block>
LAYER_LANE void byteloop(const std::uint8_t* s, std::uint8_t* d, int w, Block block) {
    auto one = [&](const std::uint8_t* sp, std::uint8_t* dp) LAYER_INLINE {
        B8 sv, dv;
        std::memcpy(&sv, sp, sizeof sv);
        std::memcpy(&dv, dp, sizeof dv);
        if constexpr (Swap) sv = perbyte<2, 1, 0, 3>(sv);
        const B8 r = block(sv, dv);
        std::memcpy(dp, &r, sizeof r);
    };
    auto partial = [&](int i, int count) LAYER_INLINE {
        std::uint8_t sb[kByteVector] = {}, db[kByteVector] = {};
        const std::size_t n = 4 * static_cast<std::size_t>(count);
        std::memcpy(sb, s + 4 * i, n);
        std::memcpy(db, d + 4 * i, n);
        one(sb, db);
        std::memcpy(d + 4 * i, db, n);
    };
    const int head = headof(d, w);
    int i = 0;
    for (; i < head; i += kBytePixels) partial(i, std::min(kBytePixels, head - i));
    i = head;
    for (; i + kBytePixels <= w; i += kBytePixels) one(s + 4 * i, d + 4 * i);
    if (i < w) partial(i, w - i);
}

// Premultiplied copy, destination and lighter need no products: a colour clamped to its
// alpha, and for lighter the bytes' saturating sum.
template <LayerOperator Op, bool Swap>
void bytespremultiplied(const std::uint8_t* s, std::uint8_t* d, int w) {
    byteloop<Swap>(s, d, w, [](B8 x, B8 y) LAYER_INLINE {
        if constexpr (Op == LayerOperator::copy) return bmin(x, perbyte<3, 3, 3, 3>(x));
        else if constexpr (Op == LayerOperator::destination) return bmin(y, perbyte<3, 3, 3, 3>(y));
        else {
            x = bmin(x, perbyte<3, 3, 3, 3>(x));
            y = bmin(y, perbyte<3, 3, 3, 3>(y));
#if PIXEL_VECTOR_BYTES >= 32
            return (B8)_mm256_adds_epu8((__m256i)x, (__m256i)y);
#elif defined(__SSE2__)
            return (B8)_mm_adds_epu8((__m128i)x, (__m128i)y);
#else
            const B8 t = x + y;
            return t < x ? B8{} + 255 : t;  // wrapped: the sum passed 255
#endif
        }
    });
}
// Straight copy and destination: the pixel itself, or transparent black where its alpha is 0.
template <LayerOperator Op, bool Swap>
void bytesstraight(const std::uint8_t* s, std::uint8_t* d, int w) {
    byteloop<Swap>(s, d, w, [](B8 x, B8 y) LAYER_INLINE {
        const B8 v = Op == LayerOperator::copy ? x : y;
        return perbyte<3, 3, 3, 3>(v) == 0 ? B8{} : v;
    });
}

template <LayerOperator Op, bool Swap>
void normalpremultiplied(const std::uint8_t* s, std::uint8_t* d, int w) {
    rowloop<Swap>(s, d, w, [](V x, V y) LAYER_INLINE {
        const V a = alphaof(x), e = alphaof(y);
        x = vmin(x, a);
        y = vmin(y, e);
        if constexpr (Op == LayerOperator::lighter) return vmin(x + y, V{} + 255);
        V fa, fb;
        fractions<Op>(a, e, fa, fb);
        return div255(fa * x + fb * y + 127);
    });
}

// round(n / c) for 0 <= n and n + c / 2 < 2^24, c odd.
LAYER_LANE W roundby(W n, int c) { return fdivc(n + (c - 1) / 2, c); }

template <LayerOperator Op, bool Swap>
void normalstraight(const std::uint8_t* s, std::uint8_t* d, int w) {
    rowloop<Swap>(s, d, w, [](V x, V y) LAYER_INLINE {
        const V a = alphaof(x), e = alphaof(y);
        V fa, fb;
        fractions<Op>(a, e, fa, fb);
        const W wa = widen(a) * widen(fa), wb = widen(e) * widen(fb);
        W m = wa + wb;
        W n = wa * widen(x) + wb * widen(y);
        if constexpr (Op == LayerOperator::lighter) {
            m = lesser(m, W{} + 65025);
            n = lesser(n, W{} + 16581375);
        }
        // floor((2n + m) / 2m): the quotient in single precision, then one step of the
        // exact remainder either way.
        const W t = 2 * n + m, q2 = 2 * m + (iszero(m) & 1);
        W q = __builtin_convertvector(__builtin_convertvector(t, F) / __builtin_convertvector(q2, F), W);
        const W r = t - q * q2;
        q = q + (r >> 31) - ((q2 - 1 - r) >> 31);
        const W alpha = roundby(m, 255);
        q = pick(widen((V)kAlphaLanes) != 0, alpha, q);
        q = pick(iszero(m), W{}, q);
        return narrow(q);
    });
}

enum class Product { multiply, screen, overlay, darken, lighten, hardlight, difference, exclusion };

// 255^2 as ab B for premultiplied x, y with alphas a, e.
template <Product M>
LAYER_LANE W product(W x, W y, W a, W e) {
    if constexpr (M == Product::multiply) return x * y;
    else if constexpr (M == Product::screen) return a * y + e * x - x * y;
    else if constexpr (M == Product::overlay) return pick(atmost(2 * y, e), 2 * x * y, 2 * (a * y + e * x - x * y) - a * e);
    else if constexpr (M == Product::darken) {
        return lesser(e * x, a * y);
    } else if constexpr (M == Product::lighten) {
        return greater(e * x, a * y);
    } else if constexpr (M == Product::hardlight) return pick(atmost(2 * x, a), 2 * x * y, 2 * (a * y + e * x - x * y) - a * e);
    else if constexpr (M == Product::difference) {
        const W t = e * x - a * y;
        return pick(t >> 31, -t, t);
    } else return a * y + e * x - 2 * x * y;  // exclusion
}

template <Product M, LayerOperator Op, bool Swap>
void productpremultiplied(const std::uint8_t* s, std::uint8_t* d, int w) {
    rowloop<Swap>(s, d, w, [](V xv, V yv) LAYER_INLINE {
        const V av = alphaof(xv), ev = alphaof(yv);
        V fav, fbv;
        fractions<Op>(av, ev, fav, fbv);
        const W x = widen(vmin(xv, av)), y = widen(vmin(yv, ev)), a = widen(av), e = widen(ev);
        const W isalpha = widen((V)kAlphaLanes) != 0;
        const W p = pick(isalpha, a * e, product<M>(x, y, a, e));
        W n = widen(fav) * ((255 - e) * x + p) + 255 * widen(fbv) * y;
        if constexpr (Op == LayerOperator::lighter) n = lesser(n, W{} + 16581375);
        return narrow(roundby(n, 65025));
    });
}

// 255^2 B for straight 8-bit X (source) and Y (backdrop).
template <Product M>
LAYER_LANE W blended(W x, W y) {
    if constexpr (M == Product::multiply) return x * y;
    else if constexpr (M == Product::screen) return 255 * (x + y) - x * y;
    else if constexpr (M == Product::overlay) return pick(atmost(2 * y, W{} + 255), 2 * x * y, 65025 - 2 * (255 - x) * (255 - y));
    else if constexpr (M == Product::darken) return 255 * lesser(x, y);
    else if constexpr (M == Product::lighten) return 255 * greater(x, y);
    else if constexpr (M == Product::hardlight) return pick(atmost(2 * x, W{} + 255), 2 * x * y, 65025 - 2 * (255 - x) * (255 - y));
    else if constexpr (M == Product::difference) return 255 * pick(below(y, x), x - y, y - x);
    else return 255 * (x + y) - 2 * x * y;  // exclusion
}

typedef double D __attribute__((vector_size(kBytes * 4)));
LAYER_LANE D real(W v) { return __builtin_convertvector(v, D); }
// One register of doubles, where comparisons compile to vector instructions.
typedef double Dr __attribute__((vector_size(kBytes)));
typedef std::int64_t Lr __attribute__((vector_size(kBytes)));
constexpr int kRegisters = sizeof(D) / sizeof(Dr);
// f applied register by register to lanes of a and b.
template <class T, class R, class Fn>
LAYER_LANE T byregister(T a, T b, Fn f) {
    T out;
    for (int k = 0; k < kRegisters; ++k) {
        R x, y;
        std::memcpy(&x, reinterpret_cast<const char*>(&a) + k * sizeof(R), sizeof(R));
        std::memcpy(&y, reinterpret_cast<const char*>(&b) + k * sizeof(R), sizeof(R));
        const R r = f(x, y);
        std::memcpy(reinterpret_cast<char*>(&out) + k * sizeof(R), &r, sizeof(R));
    }
    return out;
}
LAYER_LANE D dmin(D a, D b) {
    return byregister<D, Dr>(a, b, [](Dr x, Dr y) LAYER_INLINE { return x < y ? x : y; });
}

// The product modes on straight colours: 255^3 Cs' = 255 (255 - e) X + e 255^2 B, then
// N = a fa 255^3 Cs' + 255^2 e fb Y and the colour round(N / (255^2 m)). N is below 2^41,
// so every step is exact in double precision, and the quotient of (2N + q) by 2q, correctly
// rounded, never reaches the next integer (its distance from it is at least 1 / 2q, far
// above the rounding), so truncating it gives the rounded colour.
template <Product M, LayerOperator Op, bool Swap>
void productstraight(const std::uint8_t* s, std::uint8_t* d, int w) {
    rowloop<Swap>(s, d, w, [](V xv, V yv) LAYER_INLINE {
        const V av = alphaof(xv), ev = alphaof(yv);
        V fav, fbv;
        fractions<Op>(av, ev, fav, fbv);
        const W x = widen(xv), y = widen(yv), e = widen(ev);
        const W wa = widen(av) * widen(fav), wb = e * widen(fbv);
        W m = wa + wb;
        const W cs = 255 * (255 - e) * x + e * blended<M>(x, y);
        D n = real(wa) * real(cs) + 65025.0 * real(wb * y);
        if constexpr (Op == LayerOperator::lighter) {
            m = lesser(m, W{} + 65025);
            constexpr double top = 255.0 * 255 * 255 * 255 * 255;
            n = dmin(n, D{} + top);
        }
        const D q = 65025.0 * real(m + (iszero(m) & 1));
        W c = __builtin_convertvector((2 * n + q) / (2 * q), W);
        c = pick(widen((V)kAlphaLanes) != 0, roundby(m, 255), c);
        c = pick(iszero(m), W{}, c);
        return narrow(c);
    });
}

// --- the modes that divide or take roots: double precision, checked ---
// Channels as lanes of their own (a register of doubles holds one channel of kRealPixels
// pixels), so the non-separable modes' minima, maxima and luminosities are lane-wise too.
// Each value lies within 1e-6 of its exact one (the steps are those of layerrows.cpp's
// double rows, whose bound that file states); a pixel with any result within kGuard (ten
// times that bound) of a rounding boundary is left as it was and flagged, for the caller to
// compute exactly. A wider guard only sends more pixels the slow exact way (with 1e-4 they
// cost soft-light a third of its time).
constexpr int kRealPixels = kBytes / 8;
typedef std::uint32_t Ur __attribute__((vector_size(kBytes / 2)));
typedef std::int32_t Ir __attribute__((vector_size(kBytes / 2)));
constexpr double kGuard = 1e-5;

LAYER_LANE Dr toreal(Ir v) { return __builtin_convertvector(v, Dr); }
LAYER_LANE Ir trunc32(Dr v) { return __builtin_convertvector(v, Ir); }  // toward zero
LAYER_LANE Ir narrowmask(Lr m) { return __builtin_convertvector(m, Ir); }
LAYER_LANE Dr dmn(Dr a, Dr b) { return a < b ? a : b; }
LAYER_LANE Dr dmx(Dr a, Dr b) { return a > b ? a : b; }
LAYER_LANE Dr dabs(Dr a) { return a < 0 ? -a : a; }
LAYER_LANE Ir imn(Ir a, Ir b) { return a < b ? a : b; }
LAYER_LANE Ir imx(Ir a, Ir b) { return a > b ? a : b; }
LAYER_LANE Dr droot(Dr v) {
#if PIXEL_VECTOR_BYTES == 64
    return (Dr)_mm512_maskz_sqrt_pd(0xFF, (__m512d)v);  // the masked form: the plain one reads an undefined register
#elif PIXEL_VECTOR_BYTES == 32
    return (Dr)_mm256_sqrt_pd((__m256d)v);
#elif defined(__SSE2__)
    return (Dr)_mm_sqrt_pd((__m128d)v);
#else
    for (int i = 0; i < kRealPixels; ++i) v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// sqrt(y / 255) for straight channel values y, from the table.
LAYER_LANE Dr tableroot(Ir y) {
    Dr r;
    for (int j = 0; j < kRealPixels; ++j) r[j] = roottable.value[y[j] & 0xFF];
    return r;
}

template <LayerMode M>
LAYER_LANE Dr separablereal(Dr cb, Dr cs, Dr root) {
    if constexpr (M == LayerMode::colordodge) {
        const Dr q = dmn(Dr{} + 1.0, cb / dmx(1.0 - cs, Dr{} + 1e-300));
        return cb == 0 ? Dr{} : cs == 1 ? Dr{} + 1.0 : q;
    } else if constexpr (M == LayerMode::colorburn) {
        const Dr q = 1.0 - dmn(Dr{} + 1.0, (1.0 - cb) / dmx(cs, Dr{} + 1e-300));
        return cb == 1 ? Dr{} + 1.0 : cs == 0 ? Dr{} : q;
    } else {  // soft-light
        const Dr dd = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : root;
        return cs <= 0.5 ? cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb) : cb + (2.0 * cs - 1.0) * (dd - cb);
    }
}

struct Colour3 {
    Dr c[3];
};
LAYER_LANE Dr lumof(const Colour3& c, double w0, double w2) { return w0 * c.c[0] + 0.59 * c.c[1] + w2 * c.c[2]; }
LAYER_LANE Dr lowest(const Colour3& c) { return dmn(dmn(c.c[0], c.c[1]), c.c[2]); }
LAYER_LANE Dr highest(const Colour3& c) { return dmx(dmx(c.c[0], c.c[1]), c.c[2]); }
LAYER_LANE void setsat(Colour3& c, Dr sat) {
    const Dr hi = highest(c), lo = lowest(c);
    const Dr scale = sat / dmx(hi - lo, Dr{} + 1e-300);
    for (Dr& v : c.c) v = hi > lo ? (v - lo) * scale : Dr{};
}
LAYER_LANE void setlum(Colour3& c, Dr l, double w0, double w2) {
    const Dr shift = l - lumof(c, w0, w2);
    for (Dr& v : c.c) v = v + shift;
    const Dr ll = lumof(c, w0, w2), n = lowest(c), x = highest(c);
    const Dr down = ll / dmx(ll - n, Dr{} + 1e-300), up = (1.0 - ll) / dmx(x - ll, Dr{} + 1e-300);
    for (Dr& v : c.c) {
        v = n < 0 ? ll + (v - ll) * down : v;
        v = x > 1 ? ll + (v - ll) * up : v;
    }
}

// kRealPixels pixels: the result words, and in `doubt` all ones for the pixels to recompute.
template <LayerMode M, bool Pm>
LAYER_LANE Ur realblock(Ur sp, Ur dp, const layerrows::Fractions& f, Ir& doubt) {
    const Ir a = (Ir)(sp >> 24), e = (Ir)(dp >> 24);
    const Ir fa = f.p + f.q * e, fb = f.r + f.t * a;
    Ir m = a * fa + e * fb;
    if (f.lighter) m = imn(m, Ir{} + 65025);
    Colour3 cs, cb;
    const Dr da = toreal(imx(a, Ir{} + 1)), de = toreal(imx(e, Ir{} + 1));
    for (int k = 0; k < 3; ++k) {
        Ir x = (Ir)(sp >> (8 * k) & 0xFF), y = (Ir)(dp >> (8 * k) & 0xFF);
        if constexpr (Pm) {
            x = imn(x, a);
            y = imn(y, e);
        }
        // Premultiplied colours are divided, not multiplied by a reciprocal: a colour equal
        // to its alpha must give exactly 1, where color-burn and color-dodge switch branches.
        // Straight ones are multiplied by 1/255 (those two modes' straight rows are exact
        // ones of their own; the others' branches are continuous).
        if constexpr (Pm) {
            cs.c[k] = toreal(x) / da;
            cb.c[k] = toreal(y) / de;
        } else {
            cs.c[k] = toreal(x) * (1.0 / 255.0);
            cb.c[k] = toreal(y) * (1.0 / 255.0);
        }
    }
    const double w0 = f.bgra ? 0.11 : 0.3, w2 = f.bgra ? 0.3 : 0.11;
    Colour3 b;
    if constexpr (M == LayerMode::hue || M == LayerMode::saturation || M == LayerMode::color ||
                  M == LayerMode::luminosity) {
        b = (M == LayerMode::hue || M == LayerMode::color) ? cs : cb;
        if constexpr (M == LayerMode::hue) setsat(b, highest(cb) - lowest(cb));
        if constexpr (M == LayerMode::saturation) setsat(b, highest(cs) - lowest(cs));
        setlum(b, M == LayerMode::luminosity ? lumof(cs, w0, w2) : lumof(cb, w0, w2), w0, w2);
    } else {
        for (int k = 0; k < 3; ++k) {
            Dr root{};
            if constexpr (M == LayerMode::softlight)
                root = Pm ? droot(cb.c[k]) : tableroot((Ir)(dp >> (8 * k) & 0xFF));
            b.c[k] = separablereal<M>(cb.c[k], cs.c[k], root);
        }
    }
    const Dr as = toreal(a) * (1.0 / 255.0), ab = toreal(e) * (1.0 / 255.0);
    const Dr wa = as * (toreal(fa) * (1.0 / 255.0)), wb = ab * (toreal(fb) * (1.0 / 255.0));
    const Dr scale = Pm ? Dr{} + 255.0 : (255.0 * 255.0 * 255.0) / toreal(imx(m, Ir{} + 1));
    // round(m / 255): floor((m + 127) / 255) by a multiply and a shift (m <= 255^2).
    Ur out = ((Ur)(m + 127) * 32897u >> 23) << 24;
    Lr unsure = Lr{};
    for (int k = 0; k < 3; ++k) {
        Dr co = wa * ((1.0 - ab) * cs.c[k] + ab * b.c[k]) + wb * cb.c[k];
        if (f.lighter) {
            unsure |= dabs(co - 1.0) < kGuard;
            co = dmn(co, Dr{} + 1.0);
        }
        const Dr v = co * scale;
        const Ir whole = trunc32(v);
        unsure |= dabs(v - toreal(whole) - 0.5) < kGuard;
        const Ir r = imn(imx(trunc32(v + 0.5), Ir{}), Ir{} + 255);
        out |= (Ur)r << (8 * k);
    }
    const Ir empty = m == 0;
    doubt = narrowmask(unsure) & ~empty;
    out = (Ur)empty != 0 ? Ur{} : out;
    return (Ur)doubt != 0 ? dp : out;
}

template <LayerMode M, bool Pm, bool Swap>
int realrow(const std::uint8_t* s, std::uint8_t* d, int w, const layerrows::Fractions& f, std::uint8_t* unsure) {
    int count = 0;
    auto one = [&](const std::uint8_t* sp, std::uint8_t* dp, std::uint8_t* flags) LAYER_INLINE {
        Ur sv, dv;
        std::memcpy(&sv, sp, sizeof sv);
        std::memcpy(&dv, dp, sizeof dv);
        if constexpr (Swap) sv = (sv & 0xFF00FF00u) | (sv >> 16 & 0xFFu) | (sv & 0xFFu) << 16;
        Ir doubt;
        const Ur r = realblock<M, Pm>(sv, dv, f, doubt);
        std::memcpy(dp, &r, sizeof r);
        for (int j = 0; j < kRealPixels; ++j) {
            flags[j] = static_cast<std::uint8_t>(doubt[j] & 1);
            count += doubt[j] & 1;
        }
    };
    int i = 0;
    for (; i + kRealPixels <= w; i += kRealPixels) one(s + 4 * i, d + 4 * i, unsure + i);
    if (i < w) {
        std::uint8_t sb[4 * kRealPixels] = {}, db[4 * kRealPixels] = {}, fb[kRealPixels] = {};
        const std::size_t n = static_cast<std::size_t>(w - i);
        std::memcpy(sb, s + 4 * i, 4 * n);
        std::memcpy(db, d + 4 * i, 4 * n);
        one(sb, db, fb);  // the zeroed pixels past the row are transparent: never flagged
        std::memcpy(d + 4 * i, db, 4 * n);
        std::memcpy(unsure + i, fb, n);
    }
    return count;
}

template <LayerMode M>
ModeLaneRow pickreal(bool pm, bool swap) {
    if (pm) return swap ? &realrow<M, true, true> : &realrow<M, true, false>;
    return swap ? &realrow<M, false, true> : &realrow<M, false, false>;
}

ModeLaneRow moderowfor(LayerMode mode, bool pm, bool swap) {
    switch (mode) {
    case LayerMode::colordodge: return pickreal<LayerMode::colordodge>(pm, swap);
    case LayerMode::colorburn: return pickreal<LayerMode::colorburn>(pm, swap);
    case LayerMode::softlight: return pickreal<LayerMode::softlight>(pm, swap);
    case LayerMode::hue: return pickreal<LayerMode::hue>(pm, swap);
    case LayerMode::saturation: return pickreal<LayerMode::saturation>(pm, swap);
    case LayerMode::color: return pickreal<LayerMode::color>(pm, swap);
    case LayerMode::luminosity: return pickreal<LayerMode::luminosity>(pm, swap);
    default: return nullptr;
    }
}

// color-dodge and color-burn on straight colours, exactly: B is a ratio of 8-bit values,
// 255^2 B = nb / db (dodge: 255^2 Y / (255 - X) below 1; burn: 255^2 (X + Y - 255) / X above
// 0; else 0 or 1 over 1). With the ratio's denominator carried through, N db and 255^2 m db
// are integers below 2^50 and 2^40, exact in double precision, and their quotient rounds
// as productstraight's does.
template <bool Dodge, LayerOperator Op, bool Swap>
void ratiostraight(const std::uint8_t* s, std::uint8_t* d, int w) {
    rowloop<Swap>(s, d, w, [](V xv, V yv) LAYER_INLINE {
        const V av = alphaof(xv), ev = alphaof(yv);
        V fav, fbv;
        fractions<Op>(av, ev, fav, fbv);
        const W x = widen(xv), y = widen(yv), e = widen(ev);
        const W wa = widen(av) * widen(fav), wb = e * widen(fbv);
        W m = wa + wb;
        W nb, db;  // 255^2 B = 65025 nb / db
        if constexpr (Dodge) {
            // 0 where Y = 0; 1 where X = 255 or Y >= 255 - X; else Y / (255 - X)
            const W one = pick(iszero(y), W{}, W{} + 1);
            const W ratio = below(y, 255 - x);  // Y < 255 - X (so X < 255 too), Y > 0 within
            nb = pick(ratio & ~iszero(y), y, one);
            db = pick(ratio & ~iszero(y), 255 - x, W{} + 1);
        } else {
            // 1 where Y = 255; 0 where X = 0 or 255 - Y >= X; else (X + Y - 255) / X
            const W full = iszero(255 - y);
            const W ratio = below(255 - y, x) & ~full;  // 255 - Y < X (so X > 0)
            nb = pick(ratio, x + y - 255, full & 1);
            db = pick(ratio, x, W{} + 1);
        }
        const D rdb = real(db);
        const D cs = real(255 * (255 - e) * x) * rdb + 65025.0 * real(e * nb);
        D n = real(wa) * cs + 65025.0 * real(wb * y) * rdb;
        D top = rdb * (255.0 * 255 * 255 * 255 * 255);
        if constexpr (Op == LayerOperator::lighter) {
            m = lesser(m, W{} + 65025);
            n = dmin(n, top);
        }
        const D q = 65025.0 * real(m + (iszero(m) & 1)) * rdb;
        W c = __builtin_convertvector((2 * n + q) / (2 * q), W);
        c = pick(widen((V)kAlphaLanes) != 0, roundby(m, 255), c);
        c = pick(iszero(m), W{}, c);
        return narrow(c);
    });
}

template <bool Dodge, LayerOperator Op>
LaneRow pickratio(bool swap) {
    return swap ? &ratiostraight<Dodge, Op, true> : &ratiostraight<Dodge, Op, false>;
}
template <bool Dodge>
LaneRow ratiofor(LayerOperator op, bool swap) {
    switch (op) {
    case LayerOperator::clear: return pickratio<Dodge, LayerOperator::clear>(swap);
    case LayerOperator::copy: return pickratio<Dodge, LayerOperator::copy>(swap);
    case LayerOperator::destination: return pickratio<Dodge, LayerOperator::destination>(swap);
    case LayerOperator::sourceover: return pickratio<Dodge, LayerOperator::sourceover>(swap);
    case LayerOperator::destinationover: return pickratio<Dodge, LayerOperator::destinationover>(swap);
    case LayerOperator::sourcein: return pickratio<Dodge, LayerOperator::sourcein>(swap);
    case LayerOperator::destinationin: return pickratio<Dodge, LayerOperator::destinationin>(swap);
    case LayerOperator::sourceout: return pickratio<Dodge, LayerOperator::sourceout>(swap);
    case LayerOperator::destinationout: return pickratio<Dodge, LayerOperator::destinationout>(swap);
    case LayerOperator::sourceatop: return pickratio<Dodge, LayerOperator::sourceatop>(swap);
    case LayerOperator::destinationatop: return pickratio<Dodge, LayerOperator::destinationatop>(swap);
    case LayerOperator::exclusiveor: return pickratio<Dodge, LayerOperator::exclusiveor>(swap);
    case LayerOperator::lighter: return pickratio<Dodge, LayerOperator::lighter>(swap);
    }
    return nullptr;
}

template <LayerOperator Op>
LaneRow pickop(bool pm, bool swap) {
    if constexpr (Op == LayerOperator::clear) return &cleared;
    if constexpr (Op == LayerOperator::copy || Op == LayerOperator::destination) {
        if (!pm) return swap ? &bytesstraight<Op, true> : &bytesstraight<Op, false>;
    }
    if constexpr (Op == LayerOperator::copy || Op == LayerOperator::destination || Op == LayerOperator::lighter) {
        if (pm) return swap ? &bytespremultiplied<Op, true> : &bytespremultiplied<Op, false>;
    }
    if (pm) return swap ? &normalpremultiplied<Op, true> : &normalpremultiplied<Op, false>;
    return swap ? &normalstraight<Op, true> : &normalstraight<Op, false>;
}

template <Product M, LayerOperator Op>
LaneRow pickproduct(bool pm, bool swap) {
    if (!pm) return swap ? &productstraight<M, Op, true> : &productstraight<M, Op, false>;
    return swap ? &productpremultiplied<M, Op, true> : &productpremultiplied<M, Op, false>;
}

template <Product M>
LaneRow productfor(LayerOperator op, bool pm, bool swap) {
    switch (op) {
    case LayerOperator::clear: return pickproduct<M, LayerOperator::clear>(pm, swap);
    case LayerOperator::copy: return pickproduct<M, LayerOperator::copy>(pm, swap);
    case LayerOperator::destination: return pickproduct<M, LayerOperator::destination>(pm, swap);
    case LayerOperator::sourceover: return pickproduct<M, LayerOperator::sourceover>(pm, swap);
    case LayerOperator::destinationover: return pickproduct<M, LayerOperator::destinationover>(pm, swap);
    case LayerOperator::sourcein: return pickproduct<M, LayerOperator::sourcein>(pm, swap);
    case LayerOperator::destinationin: return pickproduct<M, LayerOperator::destinationin>(pm, swap);
    case LayerOperator::sourceout: return pickproduct<M, LayerOperator::sourceout>(pm, swap);
    case LayerOperator::destinationout: return pickproduct<M, LayerOperator::destinationout>(pm, swap);
    case LayerOperator::sourceatop: return pickproduct<M, LayerOperator::sourceatop>(pm, swap);
    case LayerOperator::destinationatop: return pickproduct<M, LayerOperator::destinationatop>(pm, swap);
    case LayerOperator::exclusiveor: return pickproduct<M, LayerOperator::exclusiveor>(pm, swap);
    case LayerOperator::lighter: return pickproduct<M, LayerOperator::lighter>(pm, swap);
    }
    return nullptr;
}

LaneRow lanerowfor(LayerMode mode, LayerOperator op, bool pm, bool swap) {
    if (mode == LayerMode::normal) {
        switch (op) {
        case LayerOperator::clear: return pickop<LayerOperator::clear>(pm, swap);
        case LayerOperator::copy: return pickop<LayerOperator::copy>(pm, swap);
        case LayerOperator::destination: return pickop<LayerOperator::destination>(pm, swap);
        case LayerOperator::sourceover: return pickop<LayerOperator::sourceover>(pm, swap);
        case LayerOperator::destinationover: return pickop<LayerOperator::destinationover>(pm, swap);
        case LayerOperator::sourcein: return pickop<LayerOperator::sourcein>(pm, swap);
        case LayerOperator::destinationin: return pickop<LayerOperator::destinationin>(pm, swap);
        case LayerOperator::sourceout: return pickop<LayerOperator::sourceout>(pm, swap);
        case LayerOperator::destinationout: return pickop<LayerOperator::destinationout>(pm, swap);
        case LayerOperator::sourceatop: return pickop<LayerOperator::sourceatop>(pm, swap);
        case LayerOperator::destinationatop: return pickop<LayerOperator::destinationatop>(pm, swap);
        case LayerOperator::exclusiveor: return pickop<LayerOperator::exclusiveor>(pm, swap);
        case LayerOperator::lighter: return pickop<LayerOperator::lighter>(pm, swap);
        }
        return nullptr;
    }
    switch (mode) {
    case LayerMode::multiply: return productfor<Product::multiply>(op, pm, swap);
    case LayerMode::screen: return productfor<Product::screen>(op, pm, swap);
    case LayerMode::overlay: return productfor<Product::overlay>(op, pm, swap);
    case LayerMode::darken: return productfor<Product::darken>(op, pm, swap);
    case LayerMode::lighten: return productfor<Product::lighten>(op, pm, swap);
    case LayerMode::hardlight: return productfor<Product::hardlight>(op, pm, swap);
    case LayerMode::difference: return productfor<Product::difference>(op, pm, swap);
    case LayerMode::exclusion: return productfor<Product::exclusion>(op, pm, swap);
    case LayerMode::colordodge: return pm ? nullptr : ratiofor<true>(op, swap);
    case LayerMode::colorburn: return pm ? nullptr : ratiofor<false>(op, swap);
    default: return nullptr;
    }
}

}  // namespace layerlanes
