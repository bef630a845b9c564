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

// The row loop: `block` maps kPixels source and destination pixels (as loaded) to the
// result; a short tail goes through a zeroed block on the stack.
template <bool Swap, class Block>
LAYER_LANE void rowloop(const std::uint8_t* s, std::uint8_t* d, int w, Block block) {
    int i = 0;
    for (; i + kPixels <= w; i += kPixels) {
        V sv = load(s + 4 * i);
        if constexpr (Swap) sv = traded(sv);
        store(d + 4 * i, block(sv, load(d + 4 * i)));
    }
    if (i < w) {
        std::uint8_t sb[4 * kPixels] = {}, db[4 * kPixels] = {};
        const std::size_t n = 4 * static_cast<std::size_t>(w - i);
        std::memcpy(sb, s + 4 * i, n);
        std::memcpy(db, d + 4 * i, n);
        V sv = load(sb);
        if constexpr (Swap) sv = traded(sv);
        store(db, block(sv, load(db)));
        std::memcpy(d + 4 * i, db, n);
    }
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

// A row loop on whole registers of bytes; the tail as in rowloop.
template <bool Swap, class Block>
LAYER_LANE void byteloop(const std::uint8_t* s, std::uint8_t* d, int w, Block block) {
    auto one = [&](const std::uint8_t* sp, std::uint8_t* dp) {
        B8 sv, dv;
        std::memcpy(&sv, sp, sizeof sv);
        std::memcpy(&dv, dp, sizeof dv);
        if constexpr (Swap) sv = perbyte<2, 1, 0, 3>(sv);
        const B8 r = block(sv, dv);
        std::memcpy(dp, &r, sizeof r);
    };
    int i = 0;
    for (; i + kBytePixels <= w; i += kBytePixels) one(s + 4 * i, d + 4 * i);
    if (i < w) {
        std::uint8_t sb[kByteVector] = {}, db[kByteVector] = {};
        const std::size_t n = 4 * static_cast<std::size_t>(w - i);
        std::memcpy(sb, s + 4 * i, n);
        std::memcpy(db, d + 4 * i, n);
        one(sb, db);
        std::memcpy(d + 4 * i, db, n);
    }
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
    default: return nullptr;
    }
}

}  // namespace layerlanes
