// Pixels as 16-bit lanes, included once per instruction set into its own namespace with
// PIXEL_VECTOR_BYTES set to the register width in bytes (16, 32 or 64), after
// bulkprelude.h (so no include guard, and nothing included here).
//
// A vector holds kPixels pixels straight from memory, one channel per 16-bit lane in the
// pixels' own byte order (R,G,B,A or B,G,R,A). Channel values, their sums and their
// products up to 255 x 255 fit a lane; x / 255 for any lane value x is
// mulhi(x, 0x8081) >> 7. The mix below is compositeargb's arithmetic, lane by lane.

// Lane helpers and kernels are always inlined: their vectors (some two registers wide)
// must stay in registers.
#define PIXEL_LANE inline __attribute__((always_inline))

constexpr int kBytes = PIXEL_VECTOR_BYTES;
constexpr int kLanes = kBytes / 2;
constexpr int kPixels = kLanes / 4;

typedef std::uint16_t V __attribute__((vector_size(kBytes)));
typedef std::int16_t I __attribute__((vector_size(kBytes)));
typedef std::uint8_t Bytes __attribute__((vector_size(kBytes / 2)));
// Lanes widened to 32 bits (two registers), for quotients formed in single precision.
typedef std::int32_t W __attribute__((vector_size(kBytes * 2)));
typedef float F __attribute__((vector_size(kBytes * 2)));

PIXEL_LANE V load(const std::uint8_t* p) {
    Bytes b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, V);
}

// Lanes must hold 0..255.
PIXEL_LANE void store(std::uint8_t* p, V v) {
    const Bytes b = __builtin_convertvector(v, Bytes);
    std::memcpy(p, &b, sizeof b);
}

PIXEL_LANE V mulhi(V a, V b) {
#if PIXEL_VECTOR_BYTES == 64
    return (V)_mm512_mulhi_epu16((__m512i)a, (__m512i)b);
#elif PIXEL_VECTOR_BYTES == 32
    return (V)_mm256_mulhi_epu16((__m256i)a, (__m256i)b);
#elif defined(__SSE2__)
    return (V)_mm_mulhi_epu16((__m128i)a, (__m128i)b);
#else
    typedef std::uint32_t U __attribute__((vector_size(kBytes * 2)));
    return __builtin_convertvector((__builtin_convertvector(a, U) * __builtin_convertvector(b, U)) >> 16, V);
#endif
}

// x / 255, truncated, for every 16-bit x.
PIXEL_LANE V div255(V x) { return mulhi(x, V{} + 0x8081) >> 7; }

PIXEL_LANE V vmin(V a, V b) { return a < b ? a : b; }
PIXEL_LANE V vmax(V a, V b) { return a > b ? a : b; }
PIXEL_LANE I smin(I a, I b) { return a < b ? a : b; }
PIXEL_LANE I smax(I a, I b) { return a > b ? a : b; }
// A signed lane value clamped to 0..255.
PIXEL_LANE V clampbyte(I x) { return (V)smin(smax(x, I{}), I{} + 255); }

PIXEL_LANE W widen(V v) { return __builtin_convertvector(v, W); }
PIXEL_LANE V narrow(W w) { return __builtin_convertvector(w, V); }
// Truncated quotient num / den of lanes in single precision; exact while num < 2^24 and the
// true quotient is at least 1 / den away from the next integer relative to 2^-24 (every
// use below is checked for all its inputs by the tests). den must not be 0.
PIXEL_LANE W fdiv(W num, W den) {
    return __builtin_convertvector(__builtin_convertvector(num, F) / __builtin_convertvector(den, F), W);
}

// Truncated quotient num / c for 0 <= num < 2^24 and a constant c > 0: the product by the
// single-precision reciprocal is within one of the quotient, and the remainder, formed
// exactly in 32 bits, corrects it by one step either way.
PIXEL_LANE W fdivc(W num, int c) {
    const W q = __builtin_convertvector(__builtin_convertvector(num, F) * (1.0f / static_cast<float>(c)), W);
    const W r = num - q * c;
    return q + (r >> 31) - ((c - 1 - r) >> 31);  // arithmetic shifts: -1 where r < 0, r >= c
}

// (a b + c e) / divisor for 0 <= a b + c e < 2^24 with a quotient below 256 and a divisor
// below 8192: the products are summed into 32-bit lanes by the multiply-add of 16-bit
// pairs (the operands interleaved), multiplied in single precision by the divisor's
// reciprocal raised by two units in the last place, truncated, and packed back in the
// original lane order. The raised reciprocal exceeds 1 / c by between 1.5 and 2.5 units
// (relative 1.5 x 2^-24 .. 2.5 x 2^-23), more than the product's rounding can take away,
// so an exact multiple reaches its quotient; and a quotient below 256 gains less than
// 256 x 2^-21 < 1 / c, less than the distance from any other numerator to the next
// integer.
typedef std::int32_t Wn __attribute__((vector_size(kBytes)));
typedef float Fn __attribute__((vector_size(kBytes)));
PIXEL_LANE Wn divnative(Wn num, int c) {
    const float m = std::bit_cast<float>(std::bit_cast<std::uint32_t>(1.0f / static_cast<float>(c)) + 2);
    return __builtin_convertvector(__builtin_convertvector(num, Fn) * m, Wn);
}
PIXEL_LANE V dotquotient(V a, V b, V c, V e, int divisor) {
#if PIXEL_VECTOR_BYTES == 64
    const __m512i lo = _mm512_madd_epi16(_mm512_unpacklo_epi16((__m512i)a, (__m512i)c), _mm512_unpacklo_epi16((__m512i)b, (__m512i)e));
    const __m512i hi = _mm512_madd_epi16(_mm512_unpackhi_epi16((__m512i)a, (__m512i)c), _mm512_unpackhi_epi16((__m512i)b, (__m512i)e));
    return (V)_mm512_packs_epi32((__m512i)divnative((Wn)lo, divisor), (__m512i)divnative((Wn)hi, divisor));
#elif PIXEL_VECTOR_BYTES == 32
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16((__m256i)a, (__m256i)c), _mm256_unpacklo_epi16((__m256i)b, (__m256i)e));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16((__m256i)a, (__m256i)c), _mm256_unpackhi_epi16((__m256i)b, (__m256i)e));
    return (V)_mm256_packs_epi32((__m256i)divnative((Wn)lo, divisor), (__m256i)divnative((Wn)hi, divisor));
#elif defined(__SSE2__)
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16((__m128i)a, (__m128i)c), _mm_unpacklo_epi16((__m128i)b, (__m128i)e));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16((__m128i)a, (__m128i)c), _mm_unpackhi_epi16((__m128i)b, (__m128i)e));
    return (V)_mm_packs_epi32((__m128i)divnative((Wn)lo, divisor), (__m128i)divnative((Wn)hi, divisor));
#else
    return narrow(fdivc(widen(a) * widen(b) + widen(c) * widen(e), divisor));
#endif
}

#if PIXEL_VECTOR_BYTES == 64
// t[i] for every lane i (0..255), from AVX-512BW's two-register word permutes.
PIXEL_LANE V lookup256(const std::uint16_t* t, V index) {
    const __m512i i = (__m512i)index;
    const __m512i p0 = _mm512_permutex2var_epi16(_mm512_load_si512(t), i, _mm512_load_si512(t + 32));
    const __m512i p1 = _mm512_permutex2var_epi16(_mm512_load_si512(t + 64), i, _mm512_load_si512(t + 96));
    const __m512i p2 = _mm512_permutex2var_epi16(_mm512_load_si512(t + 128), i, _mm512_load_si512(t + 160));
    const __m512i p3 = _mm512_permutex2var_epi16(_mm512_load_si512(t + 192), i, _mm512_load_si512(t + 224));
    const __mmask32 b6 = _mm512_test_epi16_mask(i, _mm512_set1_epi16(64));
    const __mmask32 b7 = _mm512_test_epi16_mask(i, _mm512_set1_epi16(128));
    const __m512i low = _mm512_mask_blend_epi16(b6, p0, p1);
    const __m512i high = _mm512_mask_blend_epi16(b6, p2, p3);
    return (V)_mm512_mask_blend_epi16(b7, low, high);
}


#endif

// num / den truncated, for num < 65536 and den 1..256. With AVX-512: each 32-bit half of
// the lanes in single precision, q = trunc((num + 1/2) r) with r the reciprocal estimate of
// den after one Newton step (relative error below 2^-22 with the roundings). The true
// (num + 1/2) / den lies at least 1/(2 den) from every integer, and the error is below
// num / den x 2^-21 < 2^-5 / den, so truncation gives the quotient (checked for every
// such pair). It needs no table of reciprocals and so none of the four word permutes a
// lookup costs, which all run on the one shuffle port. Elsewhere the quotient in single
// precision, which is exact for these sizes.
PIXEL_LANE V divsmall(V num, V den) {
#if PIXEL_VECTOR_BYTES == 64
    const __m512 half = _mm512_set1_ps(0.5f), two = _mm512_set1_ps(2.0f);
    constexpr __mmask16 all = 0xFFFF;  // masked forms: GCC's plain ones read an undefined register
    auto quotient = [&](__m512i n, __m512i e) {
        const __m512 ef = _mm512_maskz_cvtepi32_ps(all, e);
        __m512 r = _mm512_maskz_rcp14_ps(all, ef);
        r = _mm512_mul_ps(r, _mm512_fnmadd_ps(ef, r, two));
        return _mm512_maskz_cvttps_epi32(all, _mm512_mul_ps(_mm512_add_ps(_mm512_maskz_cvtepi32_ps(all, n), half), r));
    };
    typedef std::uint32_t D __attribute__((vector_size(64)));
    const D n = (D)num, e = (D)den;
    const D even = (D)quotient((__m512i)(n & 0xFFFF), (__m512i)(e & 0xFFFF));
    const D odd = (D)quotient((__m512i)(n >> 16), (__m512i)(e >> 16));
    return (V)(even | odd << 16);
#else
    return narrow(fdiv(widen(num), widen(den)));
#endif
}

// A shuffle repeated for every pixel: lane 4k + j takes lane 4k + P[j].
template <int A, int B, int C, int E, std::size_t... L>
PIXEL_LANE V perpixel(V v, std::index_sequence<L...>) {
    return __builtin_shufflevector(
        v, v, static_cast<int>((L & ~std::size_t{3}) + (L % 4 == 0 ? A : L % 4 == 1 ? B : L % 4 == 2 ? C : E))...);
}
template <int A, int B, int C, int E>
PIXEL_LANE V perpixel(V v) {
    return perpixel<A, B, C, E>(v, std::make_index_sequence<kLanes>());
}
template <std::size_t... L>
constexpr I alphalanes(std::index_sequence<L...>) {
    return I{static_cast<std::int16_t>(L % 4 == 3 ? -1 : 0)...};
}
// -1 in the alpha lanes, 0 elsewhere.
constexpr I kAlphaLanes = alphalanes(std::make_index_sequence<kLanes>());

// The sum of each pixel's four lanes, in all four.
PIXEL_LANE V pixelsum(V t) {
    t = t + perpixel<1, 0, 3, 2>(t);
    return t + perpixel<2, 3, 0, 1>(t);
}

typedef std::uint64_t Q __attribute__((vector_size(kBytes)));

// The four lane values a, b, c, e in every pixel (one 64-bit broadcast).
PIXEL_LANE V everypixel(int a, int b, int c, int e) {
    const std::uint64_t w = static_cast<std::uint64_t>(a & 0xFFFF) | static_cast<std::uint64_t>(b & 0xFFFF) << 16 |
                            static_cast<std::uint64_t>(c & 0xFFFF) << 32 | static_cast<std::uint64_t>(e & 0xFFFF) << 48;
    return (V)(Q{} + w);
}

// The channel masks of a flag set for destination pixels in the given byte order.
// Also what kernels that read several channels need: the luma weights 3 : 6 : 1 and the
// colour lanes in that order, and the data of a kernel made at run time.
// For a source in the other order, the lanes that keep their place and those that take
// the lane two places above or below (red and blue trading).
struct Mixing {
    V colour, alpha, keep, opacity, luma, rgb, stay, down, up;
    const void* extra;
    // Built per row, so from four-lane patterns broadcast (a lane-by-lane loop here cost
    // more than compositing a short row).
    Mixing(bool srgba, bool drgba, int flags, int op, const void* data = nullptr) : extra(data) {
        const bool swap = srgba != drgba;
        constexpr int all = 0xFFFF;
        stay = swap ? everypixel(0, all, 0, all) : V{} + all;
        down = swap ? everypixel(all, 0, 0, 0) : V{};
        up = swap ? everypixel(0, 0, all, 0) : V{};
        luma = drgba ? everypixel(3, 6, 1, 0) : everypixel(1, 6, 3, 0);
        rgb = everypixel(all, all, all, 0);
        const int red = flags & BLENDRED ? all : 0, green = flags & BLENDGREEN ? all : 0,
                  blue = flags & BLENDBLUE ? all : 0;
        colour = drgba ? everypixel(red, green, blue, 0) : everypixel(blue, green, red, 0);
        alpha = everypixel(0, 0, 0, flags & BLENDALPHA ? all : 0);
        keep = ~(colour | alpha);
        opacity = V{} + static_cast<std::uint16_t>(op);
    }
};

// The mix of blended colour b into destination d by the source alpha of s, with all four
// flags at opacity 255 when Full, else with the masks and opacity of m.
template <bool Full>
PIXEL_LANE V mixlanes(V b, V s, V d, const Mixing& m) {
    V a = perpixel<3, 3, 3, 3>(s);
    if constexpr (!Full) a = div255(a * m.opacity);  // opacity 255 keeps a
    // Colour lanes: (b a + d (255 - a)) / 255. Alpha lanes: 255 - (255 - d)(255 - a) / 255,
    // the same expression with b = 0 and d replaced by 255 - d (= d ^ 255), subtracted
    // from 255 (^ 255) afterwards. b a + d (255 - a) = 255 d + (b - d) a lies in 0..65025,
    // so it is formed exactly in wrapping 16-bit lanes with one product.
    const V flip = (V)kAlphaLanes & 255;
    const V bb = b & ~(V)kAlphaLanes, dd = d ^ flip;
    const V both = div255((dd << 8) - dd + (bb - dd) * a) ^ flip;
    if constexpr (Full) return both;
    return (both & m.colour) | (both & m.alpha) | (d & m.keep);
}

// The source's lanes in the destination's channel order (red and blue trade places when
// the orders differ; each pixel's four lanes stay within their 64 bits).
PIXEL_LANE V sourceorder(V sv, const Mixing& m) {
    return (sv & m.stay) | ((V)((Q)sv >> 32) & m.down) | ((V)((Q)sv << 32) & m.up);
}

// One row through the lane kernel K (K::apply(s, d) gives the blended lanes, the alpha
// lanes ignored). Full: R,G,B,A or B,G,R,A on both sides, all flags, opacity 255, the
// common case, with nothing to choose per lane; otherwise the source's red and blue trade
// places when the orders differ (so that both sides are in the destination's order) and
// the masks of m choose the channels.
template <class K, bool Full>
PIXEL_LANE void lanestep(const std::uint8_t* s, std::uint8_t* d, const Mixing& m) {
    V sv = load(s);
    const V dv = load(d);
    if constexpr (!Full) sv = sourceorder(sv, m);
    store(d, mixlanes<Full>(K::apply(sv, dv, m), sv, dv, m));
}

// Two registers of pixels at once, from one full-width load split by in-lane byte unpacks
// (pixels 0, 1, 4, 5, ... and 2, 3, 6, 7, ... on AVX-512; every lane form works pixel by
// pixel, so the order is free) and put back by one saturating pack, which undoes the split
// exactly. Widening loads and narrowing stores cost more shuffles (measured 1.2-1.6x on
// AVX-512 for the lane members in cache).
template <class K, bool Full>
PIXEL_LANE void lanepair(const std::uint8_t* s, std::uint8_t* d, const Mixing& m) {
#if PIXEL_VECTOR_BYTES == 64
    typedef __m512i R;
#define PIXEL_PAIR(op) _mm512_##op
#elif PIXEL_VECTOR_BYTES == 32
    typedef __m256i R;
#define PIXEL_PAIR(op) _mm256_##op
#elif defined(__SSE2__)
    typedef __m128i R;
#define PIXEL_PAIR(op) _mm_##op
#endif
#ifdef PIXEL_PAIR
    R sb, db;
    std::memcpy(&sb, s, sizeof sb);
    std::memcpy(&db, d, sizeof db);
    const R zero{};
    V s0 = (V)PIXEL_PAIR(unpacklo_epi8)(sb, zero), s1 = (V)PIXEL_PAIR(unpackhi_epi8)(sb, zero);
    const V d0 = (V)PIXEL_PAIR(unpacklo_epi8)(db, zero), d1 = (V)PIXEL_PAIR(unpackhi_epi8)(db, zero);
    if constexpr (!Full) s0 = sourceorder(s0, m), s1 = sourceorder(s1, m);
    const R out = PIXEL_PAIR(packus_epi16)((R)mixlanes<Full>(K::apply(s0, d0, m), s0, d0, m),
                                           (R)mixlanes<Full>(K::apply(s1, d1, m), s1, d1, m));
    std::memcpy(d, &out, sizeof out);
#undef PIXEL_PAIR
#else
    lanestep<K, Full>(s, d, m);
    lanestep<K, Full>(s + 4 * kPixels, d + 4 * kPixels, m);
#endif
}

constexpr int kPrefetch = 1024;  // bytes ahead

template <class K, bool Full>
void lanerowfixed(const std::uint8_t* __restrict s, std::uint8_t* __restrict d, int n, const Mixing& m) {
    int i = 0;
    for (; i + 2 * kPixels <= n; i += 2 * kPixels) {
        // Ask for the lines a few hundred pixels ahead: the rows stream from the outer
        // caches, and more requests in flight keep the loop fed.
        __builtin_prefetch(s + 4 * i + kPrefetch);
        __builtin_prefetch(d + 4 * i + kPrefetch, 1);
        lanepair<K, Full>(s + 4 * i, d + 4 * i, m);
    }
    for (; i < n; i += kPixels) {
        if (i + kPixels <= n) {
            lanestep<K, Full>(s + 4 * i, d + 4 * i, m);
            continue;
        }
        alignas(64) std::uint8_t sb[4 * kPixels] = {}, db[4 * kPixels] = {};
        const std::size_t bytes = static_cast<std::size_t>(n - i) * 4;
        std::memcpy(sb, s + 4 * i, bytes);
        std::memcpy(db, d + 4 * i, bytes);
        lanestep<K, Full>(sb, db, m);
        std::memcpy(d + 4 * i, db, bytes);
    }
}

template <class K>
void lanerowwith(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags,
                 const void* extra) {
    const Mixing m(srgba, drgba, flags, opacity, extra);
    if (srgba == drgba && opacity == 255 && (flags & 15) == 15) lanerowfixed<K, true>(s, d, n, m);
    else lanerowfixed<K, false>(s, d, n, m);
}

template <class K>
void lanerow(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags) {
    lanerowwith<K>(s, srgba, d, drgba, n, opacity, flags, nullptr);
}
