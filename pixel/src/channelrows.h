// The members that work on 8-bit channels, included once per instruction set into its own
// namespace after vectorlanes.h (so no include guard, and nothing included here).
//
// Every member runs as 16-bit lane arithmetic straight on the interleaved pixels (see
// vectorlanes.h): most as an integer form of their formula that gives, for every pair of
// channel values 0..255, the bits of the member itself (the tests check every pair, and
// every pixel-wide member on many colours); members with real arithmetic as a form whose
// data is found from the member when first used and checked against it there; the few
// left through a table of the member's results.

// The lane form of member K, where there is one.
template <auto K>
struct lanes {
    static constexpr bool has = false;
};

#define PIXEL_LANES(name)                                    \
    template <>                                              \
    struct lanes<&kernel::name> {                            \
        static constexpr bool has = true;                    \
        static PIXEL_LANE V apply(V s, V d, const Mixing& m); \
    };                                                       \
    PIXEL_LANE V lanes<&kernel::name>::apply(V s, V d, [[maybe_unused]] const Mixing& m)

PIXEL_LANES(blendnormal) {
    (void)d;
    return s;
}
PIXEL_LANES(blendlighten) { return vmax(s, d); }
PIXEL_LANES(blenddarken) { return vmin(s, d); }
// s + d - s d / 127.5 in double precision, truncated, is s + d - ceil(2 s d / 255): with
// p = s d = 255 q + r, 2 p / 255 = 2 q + 2 r / 255, whose ceiling adds 1 for 0 < r < 128
// and 2 for r > 127.
PIXEL_LANES(blendexclusion) {
    const V p = s * d, q = div255(p), r = p - q * 255;
    return s + d - (q + q) + (V)(r > 0) + (V)(r > 127);  // comparisons give -1 where true
}
PIXEL_LANES(blenddifference) { return vmax(s, d) - vmin(s, d); }
PIXEL_LANES(blendgrainmerge) { return clampbyte((I)(s + d) - 127); }
PIXEL_LANES(blendgrainsplit) {
    return d > 127 ? clampbyte((I)(d + s) - 127) : clampbyte((I)d - (I)s + 127);
}
PIXEL_LANES(blendmultiply) { return div255(s * d); }
PIXEL_LANES(blendscreen) { return s + d - div255(s * d); }
// 2 s d < 65536 on the side of 128 where it is used.
PIXEL_LANES(blendoverlay) {
    return d < 128 ? div255(2 * s * d) : 255 - div255(2 * (255 - s) * (255 - d));
}
PIXEL_LANES(blendhardlight) {
    return s < 128 ? div255(2 * s * d) : 255 - div255(2 * (255 - s) * (255 - d));
}
// Quotients by a channel-dependent divisor (numerators below 65536, divisors 1..256).
PIXEL_LANES(blendcolordodge) {
    const V q = divsmall(d << 8, vmax(255 - s, V{} + 1));
    return s == 255 ? V{} + 255 : vmin(q, V{} + 255);
}
PIXEL_LANES(blendcolorburn) {
    const V q = divsmall((255 - d) << 8, vmax(s, V{} + 1));
    return s == 0 ? V{} : 255 - vmin(q, V{} + 255);
}
PIXEL_LANES(blendaddburn) { return vmin(d + (V)smax((I)(d + s) - 255, I{}), V{} + 255); }
PIXEL_LANES(blendsubtractexcess) { return (V)smax((I)d - smax((I)d - (I)s, I{}), I{}); }
PIXEL_LANES(blendadddarker) { return vmin(d + vmin(s, d), V{} + 255); }
PIXEL_LANES(blendsubtractinverse) { return (V)smax((I)d - (I)vmin(255 - s, d), I{}); }
// a (a + b) / 510 for a, b channel values: the product has 17 bits, so it is halved from
// its high and low 16-bit parts before the division by 255.
PIXEL_LANE V halfproduct510(V a, V b) {
    const V sum = a + b;
    const V half = (mulhi(a, sum) << 15) | ((a * sum) >> 1);
    return div255(half);
}
PIXEL_LANES(blendsourcemean) { return halfproduct510(s, d); }
PIXEL_LANES(blenddestmean) { return halfproduct510(d, s); }
PIXEL_LANES(blendglow) {
    const V q = divsmall(s * s, vmax(255 - d, V{} + 1));
    return d == 255 ? V{} + 255 : vmin(q, V{} + 255);
}
PIXEL_LANES(blendreflect) {
    const V q = divsmall(d * d, vmax(255 - s, V{} + 1));
    return s == 255 ? V{} + 255 : vmin(q, V{} + 255);
}
PIXEL_LANES(blendheat) {
    const V x = 255 - s;
    const V q = divsmall(x * x, vmax(d, V{} + 1));
    return d == 0 ? V{} : 255 - vmin(q, V{} + 255);
}
PIXEL_LANES(blendfreeze) {
    const V x = 255 - d;
    const V q = divsmall(x * x, vmax(s, V{} + 1));
    return s == 0 ? V{} : 255 - vmin(q, V{} + 255);
}
PIXEL_LANES(blendnegationproduct) {
    const I t = (I)(255 - s - d);
    return div255(d * (V)(t < 0 ? -t : t));
}
PIXEL_LANES(blendpinlight) {
    return s < 128 ? vmin(s + s, d) : vmax((V)smax((I)(s + s) - 256, I{}), d);
}
PIXEL_LANE V vividlight(V s, V d) {
    const I low = (I)(s < 128);
    const V num = low ? (255 - d) * 256 : d * 256;
    const V den = vmax(low ? s : 255 - s, V{} + 1);
    const V q = vmin(divsmall(num, den), V{} + 255);
    const V mid = low ? 255 - q : q;
    return s == 0 ? V{} : (s == 255 ? V{} + 255 : mid);
}
PIXEL_LANES(blendvividlight) { return vividlight(s, d); }
// Vivid light reaches 128 below s = 128 when floor(256 (255 - d) / s) <= 127, that is
// 2 (255 - d) < s, and from s = 128 when floor(256 d / (255 - s)) >= 128, that is
// 2 d >= 255 - s: no quotient needed.
PIXEL_LANES(blendhardmix) {
    const I high = s < 128 ? (I)(2 * (255 - d) < s) : (I)(2 * d >= 255 - s);
    return s == 0 ? V{} : (s == 255 ? V{} + 255 : (V)high & 255);
}
PIXEL_LANES(blendlineardodge) { return vmin(s + d, V{} + 255); }
PIXEL_LANES(blendsubtract) { return (V)smax((I)d - (I)s, I{}); }
PIXEL_LANES(blendaddinverse) { return vmin(d + 255 - s, V{} + 255); }
PIXEL_LANES(blendlinearburn) { return (V)smax((I)(d + s) - 255, I{}); }
PIXEL_LANES(blendlinearlight) { return clampbyte((I)(d + 2 * s) - 255); }
// d (255 - s) + s s is at most 65025 (it is convex in s and 255 d or 65025 at the ends).
PIXEL_LANES(blendselfweighted) { return div255(d * (255 - s) + s * s); }
PIXEL_LANES(blendmeanproduct) { return halfproduct510(d, s); }
PIXEL_LANES(blenddifferencedarken) {
    const I t = (I)d - (I)s;
    return (V)smax((I)d - (t < 0 ? -t : t), I{});
}
PIXEL_LANES(blendmiddistance) {
    const I t = (I)s - 127;
    return vmin((d * (V)(t < 0 ? -t : t)) >> 7, V{} + 255);
}
// floor(p x / 65025) for p <= 65025 and x <= 255, in 16-bit lanes: with p x = 65536 hi +
// lo and 65536 = 255 x 257 + 1, floor(p x / 255) = 257 hi + a + (hi + b >= 255) where
// lo = 255 a + b (hi + b stays below 510); that is at most 65025, and dividing it by 255
// again gives the quotient by 65025.
PIXEL_LANE V div65025(V p, V x) {
    const V hi = mulhi(p, x), lo = p * x, a = div255(lo), b = lo - a * 255;
    return div255(hi * 257 + a + ((V)(hi + b >= 255) & 1));
}
PIXEL_LANES(blendsquaredodge) { return vmin(d + div65025(s * d, s), V{} + 255); }
PIXEL_LANES(blendsquareburn) {
    const V x = 255 - s;
    return (V)smax((I)d - (I)div65025(x * (255 - d), x), I{});
}
// The curves in double precision truncate to integer forms: s (s / 127.5 - 1) is
// 2 s s / 255 - s, and with p = s s = 255 q + r, floor(2 p / 255) = 2 q + (r > 127) and
// ceil(2 p / 255) = 2 q + (r > 0) + (r > 127).
PIXEL_LANE V inversecurve(V s, V d) {
    const V x = 255 - s, p = x * x, q = div255(p), r = p - q * 255;
    const V up = q + q - (V)(r > 0) - (V)(r > 127);  // comparisons give -1 (all ones) where true
    return clampbyte((I)(d + x) - (I)up);
}
PIXEL_LANES(blendinversecurve) { return inversecurve(s, d); }
PIXEL_LANE V curve(V s, V d) {
    const V p = s * s, q = div255(p), r = p - q * 255;
    const V down = q + q - (V)(r > 127);
    return clampbyte((I)(d + down) - (I)s);
}
PIXEL_LANES(blendcurve) { return curve(s, d); }
PIXEL_LANES(blenddoublecurve) { return curve(inversecurve(s, d), d); }
PIXEL_LANES(blendmultiplyadd) { return vmin(s + div255(s * d), V{} + 255); }
PIXEL_LANES(blendaverage) { return (s + d) >> 1; }
PIXEL_LANES(blendmodulo) {
    const V den = s + 1;
    return d - divsmall(d, den) * den;
}
PIXEL_LANES(blendproduct) { return vmin(s * d, V{} + 255); }
PIXEL_LANES(blendmultiplydodge) { return vmin(d + ((s * d) >> 8), V{} + 255); }
PIXEL_LANES(blendmultiplyburn) { return (V)smax((I)d - (I)(255 - ((s * d) >> 8)), I{}); }
PIXEL_LANES(blendmultiplysubtract) { return (V)smax((I)d - (I)((s * d) >> 8), I{}); }
// s x 7/255 in single precision truncates to 7 s / 255 (it is never within 10^-7 of an
// integer it does not reach); the shift n keeps the top 8 - n bits of d.
PIXEL_LANES(blendposterize) {
    const V n = div255(s * 7);
    V p = V{} + 1;
    p = (n & 1) ? p * 2 : p;
    p = (n & 2) ? p * 4 : p;
    p = (n & 4) ? p * 16 : p;
    return d & (V{} - p);
}
PIXEL_LANES(blendand) { return s & d; }
PIXEL_LANES(blendor) { return s | d; }
PIXEL_LANES(blendxor) { return s ^ d; }
PIXEL_LANES(blendnand) { return (s & d) ^ 255; }
PIXEL_LANES(blendnor) { return (s | d) ^ 255; }
PIXEL_LANES(blendxnor) { return (s ^ d) ^ 255; }

// Members that read several channels. Lumas (at most 2550) and channel sums are formed
// per pixel and spread to its lanes; products above 16 bits go to 32-bit lanes.
PIXEL_LANE V lumacross(V s, V d, const Mixing& m) {
    const V ls = pixelsum(s * m.luma), ld = pixelsum(d * m.luma);
    return dotquotient(s, ld, d, ls, 5100);
}
PIXEL_LANE V lumaself(V s, V d, const Mixing& m) {
    const V ls = pixelsum(s * m.luma), ld = pixelsum(d * m.luma);
    return dotquotient(s, ls, d, ld, 5100);
}
PIXEL_LANES(blendlumacross) { return lumacross(s, d, m); }
PIXEL_LANES(blendlumaself) { return lumaself(s, d, m); }
PIXEL_LANES(blendlumaaverage) { return (lumaself(s, d, m) + lumacross(s, d, m)) >> 1; }
// Products below 2^21 divided by 255 x 2^k: the low k bits are shifted out of the 32-bit
// product (high and low halves), which leaves at most 16 bits, then / 255.
template <int Shift>
PIXEL_LANE V productquotient(V a, V b) {
    return div255((mulhi(a, b) << (16 - Shift)) | ((a * b) >> Shift));
}
// (d + sum d) (s + sum s) <= 1020 x 1020, / 4080 = / (16 x 255).
PIXEL_LANES(blendsumproduct) { return productquotient<4>(d + pixelsum(d & m.rgb), s + pixelsum(s & m.rgb)); }
// d ss + s ss = (d + s) ss <= 510 x 765, / 2040 = / (8 x 255).
PIXEL_LANES(blendsourcesum) { return productquotient<3>(d + s, pixelsum(s & m.rgb)); }
PIXEL_LANES(blenddestsum) { return productquotient<3>(d + s, pixelsum(d & m.rgb)); }
PIXEL_LANES(blendchromaadd) { return clampbyte((I)(d + 3 * s) - (I)pixelsum(s & m.rgb)); }
PIXEL_LANES(blendchromahalf) { return clampbyte((I)(d + s) - (I)((pixelsum(s & m.rgb) - s) >> 1)); }
PIXEL_LANES(blendoverlayluma) { return lumacross(s, lanes<&kernel::blendoverlay>::apply(s, d, m), m); }
PIXEL_LANES(blendbrightnessadd) { return vmin(d + ((pixelsum(s & m.rgb) + s) >> 2), V{} + 255); }

#undef PIXEL_LANES

// The lane form as a row kernel.
template <auto K>
struct lanekernel {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) { return lanes<K>::apply(s, d, m); }
};

// Members with real arithmetic that, for each source value s, are a simple function of d:
// d scaled by a factor of s (sine, cosine, logarithm, cubic multiply, double multiply), or
// d shifted by an offset of s and clamped (the tangents). The factor or offset of each s
// is found from the member itself when first used and checked against it for every pair
// of channel values; a member whose check fails keeps its table. The per-lane choice
// among 256 factors needs AVX-512BW's two-register word permutes, so the other
// instruction sets keep the tables.
struct PerSource {
    bool exact = true;
    alignas(64) std::uint16_t low[256] = {}, high[256] = {};
    // Pairs the scaled form misses (the member's double product rounds below an integer
    // it reaches exactly): key s << 8 | d and the member's result, at most kMaxExceptions.
    static constexpr int kMaxExceptions = 16;
    int exceptions = 0;
    std::uint16_t key[kMaxExceptions] = {}, value[kMaxExceptions] = {};
    // A pair the form misses, with the member's result: an exception while there is room,
    // else the form does not hold.
    void miss(int s, int d, int result) {
        if (exceptions == kMaxExceptions) {
            exact = false;
            return;
        }
        key[exceptions] = static_cast<std::uint16_t>(s << 8 | d);
        value[exceptions++] = static_cast<std::uint16_t>(result);
    }
    // The exceptions hashed into 32 buckets by the top five bits of key x multiplier
    // (chosen so that no two share a bucket); an empty bucket holds a key that hashes
    // elsewhere, so no lane matches it.
    std::uint16_t multiplier = 0;
    alignas(64) std::uint16_t bucketkey[32] = {}, bucketvalue[32] = {};
    void hash() {
        for (std::uint32_t a = 1; a < 65536 && exceptions; a += 2) {
            std::uint32_t used = 0;
            bool distinct = true;
            for (int e = 0; e < exceptions && distinct; ++e) {
                const std::uint32_t b = (key[e] * a & 0xFFFF) >> 11;
                distinct = !(used >> b & 1);
                used |= 1u << b;
            }
            if (!distinct) continue;
            multiplier = static_cast<std::uint16_t>(a);
            for (int b = 0; b < 32; ++b) bucketkey[b] = key[0], bucketvalue[b] = value[0];  // key[0] hashes home
            for (int e = 0; e < exceptions; ++e) {
                const std::uint32_t b = (key[e] * a & 0xFFFF) >> 11;
                bucketkey[b] = key[e];
                bucketvalue[b] = value[e];
            }
            return;
        }
        multiplier = 0;
    }
};

// v with the exceptions of p put in their lanes: one hashed lookup with AVX-512BW's word
// permute, a comparison per exception elsewhere.
PIXEL_LANE V withexceptions(V s, V d, V v, const PerSource& p) {
    if (!p.exceptions) return v;
    const V key = (s << 8) | d;
#if PIXEL_VECTOR_BYTES == 64
    if (p.multiplier) {
        const __m512i bucket = (__m512i)((key * p.multiplier) >> 11);
        const V k = (V)_mm512_permutexvar_epi16(bucket, _mm512_load_si512(p.bucketkey));
        const V value = (V)_mm512_permutexvar_epi16(bucket, _mm512_load_si512(p.bucketvalue));
        return key == k ? value : v;
    }
#endif
    for (int e = 0; e < p.exceptions; ++e) v = key == p.key[e] ? V{} + p.value[e] : v;
    return v;
}

// K's result for source value s and destination value d.
template <auto K>
int channelresult(int s, int d) {
    int r = 0, g = 0, b = 0;
    K(s, 0, 0, d, 0, 0, r, g, b);
    return r;
}

// min(255, floor(d M / 65536)) with M = high x 65536 + low, high below 4. Where the
// member's double product rounds below an integer it reaches exactly for some d and not
// for others, no factor meets every pair: those few pairs are kept as exceptions.
template <auto K>
const PerSource& scaledform() {
    static const PerSource form = [] {
        PerSource p;
        for (int s = 0; s < 256; ++s) {
            std::int64_t hi = std::int64_t{4} << 16, fits = 0, all = 0;
            for (int d = 1; d < 256; ++d) {
                const std::int64_t f = channelresult<K>(s, d);
                if (f < 255) hi = std::min(hi, ((f + 1) * 65536 - 1) / d);
            }
            for (int d = 1; d < 256; ++d) {
                const std::int64_t need = (channelresult<K>(s, d) * 65536 + d - 1) / d;
                all = std::max(all, need);
                if (need <= hi) fits = std::max(fits, need);
            }
            // The factor that meets the most pairs: the one under every ceiling, or the one
            // over every floor.
            auto misses = [s](std::int64_t m) {
                int n = 0;
                for (int d = 0; d < 256; ++d) n += std::min<std::int64_t>(255, (d * m) >> 16) != channelresult<K>(s, d);
                return n;
            };
            all = std::min(all, (std::int64_t{4} << 16) - 1);
            const std::int64_t lo = misses(all) < misses(fits) ? all : fits;
            p.low[s] = static_cast<std::uint16_t>(lo & 0xFFFF);
            p.high[s] = static_cast<std::uint16_t>(lo >> 16);
            for (int d = 0; d < 256; ++d) {
                const int f = channelresult<K>(s, d);
                if (std::min<std::int64_t>(255, (d * lo) >> 16) == f) continue;
                p.miss(s, d, f);
            }
        }
        p.hash();
        return p;
    }();
    return form;
}

// clamp(d + A) for d > 0, and clamp(A) - C for d = 0 (the sum in double precision can
// round across an integer for one d only, where the offset is just below an integer):
// low holds A + 512 in bits 0-9 and C in bit 10.
template <auto K>
const PerSource& shiftedform() {
    static const PerSource form = [] {
        PerSource p;
        for (int s = 0; s < 256; ++s) {
            int a = channelresult<K>(s, 1) == 255 ? 255 : -255;
            for (int d = 1; d < 256; ++d) {
                const int f = channelresult<K>(s, d);
                if (f > 0 && f < 255) {
                    a = f - d;
                    break;
                }
            }
            const int c = std::clamp(a, 0, 255) - channelresult<K>(s, 0);
            if (c < 0 || c > 1) p.exact = false;
            p.low[s] = static_cast<std::uint16_t>((a + 512) | (c & 1) << 10);
            for (int d = 1; d < 256; ++d)
                if (std::clamp(d + a, 0, 255) != channelresult<K>(s, d)) p.exact = false;
        }
        return p;
    }();
    return form;
}

template <auto K>
inline constexpr bool scaled = false;
template <auto K>
inline constexpr bool shifted = false;
template <>
inline constexpr bool scaled<&kernel::blendsine> = true;
template <>
inline constexpr bool scaled<&kernel::blendcosine> = true;
template <>
inline constexpr bool scaled<&kernel::blendlogarithm> = true;
template <>
inline constexpr bool scaled<&kernel::blendcubicmultiply> = true;
template <>
inline constexpr bool shifted<&kernel::blendtangent> = true;
template <>
inline constexpr bool shifted<&kernel::blendtangentsoft> = true;
template <>
inline constexpr bool shifted<&kernel::blendtangenthard> = true;

#if PIXEL_VECTOR_BYTES == 64
struct ScaledLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        const PerSource& p = *static_cast<const PerSource*>(m.extra);
        return withexceptions(s, d, vmin(mulhi(d, lookup256(p.low, s)) + d * lookup256(p.high, s), V{} + 255), p);
    }
};
struct ShiftedLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        const PerSource& p = *static_cast<const PerSource*>(m.extra);
        const V e = lookup256(p.low, s);
        const V zero = (V)(d == 0) & (e >> 10);
        return clampbyte((I)d + (I)(e & 1023) - 512) - zero;
    }
};
#endif

// Double multiply: d (s / 127.5) in double precision truncates to floor(2 s d / 255) =
// 2 q + (r > 127) (p = s d = 255 q + r), capped at 255, except for a dozen pairs where the
// product rounds just below the integer it reaches exactly; those are found from the
// member when first used.
inline int doublemultiplyform(int s, int d) {
    const int p = s * d, q = p / 255, r = p - 255 * q;
    return std::min(255, 2 * q + (r > 127 ? 1 : 0));
}
template <auto K, int (*Form)(int, int)>
const PerSource& exceptionsfrom() {
    static const PerSource form = [] {
        PerSource p;
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                const int f = channelresult<K>(s, d);
                if (Form(s, d) == f) continue;
                p.miss(s, d, f);
            }
        p.hash();
        return p;
    }();
    return form;
}
struct DoubleMultiplyLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        const V p = s * d, q = div255(p), r = p - q * 255;
        const V v = vmin(q + q - (V)(r > 127), V{} + 255);
        return withexceptions(s, d, v, *static_cast<const PerSource*>(m.extra));
    }
};
struct HardLightMaxLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        return vmax(lanes<&kernel::blendhardlight>::apply(s, d, m), DoubleMultiplyLanes::apply(s, d, m));
    }
};

// Soft light in integer lanes. For s of 128 and above the member adds to d a single-
// precision product that is, to its roundings, (255 - d) times a factor of s; below 128 it
// takes from d a product that is d min(d, 255 - d) times a factor of s. With one 16-bit
// multiplier M for each s, the member is d + floor((255 - d) M / 2^16) above, and
// d - ceil(d min(d, 255 - d) M / 2^23) below (the product has at most 30 bits: its high
// and low 16-bit halves give the ceiling). M is found from the member when first used: the
// multipliers every d allows (an interval for each pair), or where none allows them all,
// the one that misses fewest, the pairs missed kept as exceptions; then every pair is
// checked, and a form that does not hold leaves the members their tables.
inline int softlightform(int s, int d, std::int64_t m) {
    if (s >= 128) return d + static_cast<int>(((255 - d) * m) >> 16);
    const std::int64_t h = std::int64_t{d} * std::min(d, 255 - d);
    return d - static_cast<int>((h * m + (1 << 23) - 1) >> 23);
}
inline const PerSource& softlightmultipliers() {
    static const PerSource form = [] {
        PerSource p;
        for (int s = 0; s < 256; ++s) {
            std::int64_t lo = 0, hi = 65535;
            for (int d = 0; d < 256; ++d) {
                const std::int64_t r = channelresult<&kernel::blendsoftlight>(s, d);
                if (s >= 128) {
                    const std::int64_t x = 255 - d, f = r - d;
                    if (x == 0 || f < 0) continue;  // the check below finds any miss
                    lo = std::max(lo, (f * 65536 + x - 1) / x);
                    hi = std::min(hi, ((f + 1) * 65536 + x - 1) / x - 1);
                } else {
                    const std::int64_t h = std::int64_t{d} * std::min(d, 255 - d), g = d - r;
                    if (h == 0 || g < 0) continue;
                    lo = std::max(lo, g == 0 ? std::int64_t{0} : ((g - 1) << 23) / h + 1);
                    hi = std::min(hi, (g << 23) / h);
                }
            }
            auto misses = [s](std::int64_t m) {
                int n = 0;
                for (int d = 0; d < 256; ++d) n += softlightform(s, d, m) != channelresult<&kernel::blendsoftlight>(s, d);
                return n;
            };
            lo = std::clamp<std::int64_t>(lo, 0, 65535);
            hi = std::clamp<std::int64_t>(hi, 0, 65535);
            const std::int64_t m = misses(lo) <= misses(hi) ? lo : hi;
            p.low[s] = static_cast<std::uint16_t>(m);
            for (int d = 0; d < 256; ++d) {
                const int f = channelresult<&kernel::blendsoftlight>(s, d);
                if (softlightform(s, d, m) == f) continue;
                p.miss(s, d, f);
            }
        }
        p.hash();
        return p;
    }();
    return form;
}

#if PIXEL_VECTOR_BYTES == 64
PIXEL_LANE V softlightlanes(V s, V d, const PerSource& p) {
    const V m = lookup256(p.low, s);
    const V x = 255 - d;
    const V above = d + mulhi(x, m);
    const V h = d * vmin(d, x);
    const V high = mulhi(h, m), low = h * m;
    const V below = d - (high >> 7) - ((V)(((high & 127) | low) != 0) & 1);
    return withexceptions(s, d, s >= 128 ? above : below, p);
}
struct SoftLightLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        return softlightlanes(s, d, *static_cast<const PerSource*>(m.extra));
    }
};
struct SoftScreenLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        return lanes<&kernel::blendscreen>::apply(s, SoftLightLanes::apply(s, d, m), m);
    }
};
struct OverlaySoftLanes {
    static PIXEL_LANE V apply(V s, V d, const Mixing& m) {
        return SoftLightLanes::apply(lanes<&kernel::blendoverlay>::apply(s, d, m), d, m);
    }
};
#endif

// Members with no lane form here (power, whose roundings follow no simple integer rule, and
// the soft-light members below AVX-512) go through a table of their
// 65,536 results, in three passes over a chunk of the row: the indices s << 8 | d in
// lanes, the three colour lookups of each pixel (scalar; kept apart so that many table
// reads are in flight at once), and the mix in lanes.
template <bool Full>
void tablerowfixed(const std::uint8_t* table, const std::uint8_t* s, std::uint8_t* d, int n, const Mixing& m) {
    constexpr int kChunk = 256;
    alignas(64) std::uint16_t index[4 * kChunk];
    alignas(64) std::uint8_t blended[4 * kChunk];
    // Pixels i.. of the chunk in registers, through padded copies past the row's end.
    auto pixels = [&](const std::uint8_t* sp, const std::uint8_t* dp, int count, V& sv, V& dv) {
        if (count >= kPixels) {
            sv = load(sp);
            dv = load(dp);
        } else {
            alignas(64) std::uint8_t sb[4 * kPixels] = {}, db[4 * kPixels] = {};
            std::memcpy(sb, sp, static_cast<std::size_t>(count) * 4);
            std::memcpy(db, dp, static_cast<std::size_t>(count) * 4);
            sv = load(sb);
            dv = load(db);
        }
        if constexpr (!Full) sv = sourceorder(sv, m);
    };
    for (int start = 0; start < n; start += kChunk) {
        const int count = n - start < kChunk ? n - start : kChunk;
        const std::uint8_t* sc = s + 4 * start;
        std::uint8_t* dc = d + 4 * start;
        for (int i = 0; i < count; i += kPixels) {
            V sv, dv;
            pixels(sc + 4 * i, dc + 4 * i, count - i, sv, dv);
            const V key = (sv << 8) | dv;
            std::memcpy(index + 4 * i, &key, sizeof key);
        }
        for (int k = 0; k < 4 * count; k += 4) {
            const std::uint32_t w = static_cast<std::uint32_t>(table[index[k]]) |
                                    static_cast<std::uint32_t>(table[index[k + 1]]) << 8 |
                                    static_cast<std::uint32_t>(table[index[k + 2]]) << 16;
            std::memcpy(blended + k, &w, 4);  // one store per pixel (its alpha lane is not used)
        }
        for (int i = 0; i < count; i += kPixels) {
            V sv, dv;
            pixels(sc + 4 * i, dc + 4 * i, count - i, sv, dv);
            const V out = mixlanes<Full>(load(blended + 4 * i), sv, dv, m);
            if (count - i >= kPixels) {
                store(dc + 4 * i, out);
            } else {
                alignas(64) std::uint8_t db[4 * kPixels];
                store(db, out);
                std::memcpy(dc + 4 * i, db, static_cast<std::size_t>(count - i) * 4);
            }
        }
    }
}

template <auto K>
void tablerow(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags) {
    const Mixing m(srgba, drgba, flags, opacity);
    if (srgba == drgba && opacity == 255 && (flags & 15) == 15) tablerowfixed<true>(channeltable<K>(), s, d, n, m);
    else tablerowfixed<false>(channeltable<K>(), s, d, n, m);
}

// A member whose lane form needs data found from the member when first used; the table
// when the form does not hold.
template <auto K, auto Form, class Lanes>
void persourcerow(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags) {
    const PerSource& p = Form();
    if (p.exact) lanerowwith<Lanes>(s, srgba, d, drgba, n, opacity, flags, &p);
    else tablerow<K>(s, srgba, d, drgba, n, opacity, flags);
}

// Whether K is the member M, by template argument (comparing function addresses is not a
// constant expression in every build).
template <auto K, auto M>
inline constexpr bool ismember = false;
template <auto K>
inline constexpr bool ismember<K, K> = true;

template <auto K>
constexpr Row channelrow() {
#if PIXEL_VECTOR_BYTES == 64
    if constexpr (scaled<K>) return &persourcerow<K, &scaledform<K>, ScaledLanes>;
    if constexpr (shifted<K>) return &persourcerow<K, &shiftedform<K>, ShiftedLanes>;
    if constexpr (ismember<K, &kernel::blendsoftlight>) return &persourcerow<K, &softlightmultipliers, SoftLightLanes>;
    if constexpr (ismember<K, &kernel::blendsoftscreen>) return &persourcerow<K, &softlightmultipliers, SoftScreenLanes>;
    if constexpr (ismember<K, &kernel::blendoverlaysoft>) return &persourcerow<K, &softlightmultipliers, OverlaySoftLanes>;
#endif
    if constexpr (ismember<K, &kernel::blenddoublemultiply>)
        return &persourcerow<K, &exceptionsfrom<K, doublemultiplyform>, DoubleMultiplyLanes>;
    if constexpr (ismember<K, &kernel::blendhardlightmax>)
        return &persourcerow<K, &exceptionsfrom<&kernel::blenddoublemultiply, doublemultiplyform>, HardLightMaxLanes>;
    if constexpr (lanes<K>::has) return &lanerow<lanekernel<K>>;
    else return &tablerow<K>;
}

// A member that reads several channels has no per-channel table to fall back on.
template <auto K>
constexpr Row pixelrow() {
    static_assert(lanes<K>::has, "a PIXEL member needs its lane form (PIXEL_LANES) here");
    return &lanerow<lanekernel<K>>;
}

// Every per-channel and pixel member with its row for this instruction set, in catalogue
// order.
#define PIXEL_CHANNEL_ROW(name) RowEntry{members::name, #name, channelrow<&kernel::name>()},
#define PIXEL_PIXEL_ROW(name) RowEntry{members::name, #name, pixelrow<&kernel::name>()},
#define PIXEL_NOT_KERNEL(...)
inline constexpr RowEntry channelrowtable[] = {
    PIXEL_BLEND_MEMBERS(PIXEL_CHANNEL_ROW, PIXEL_PIXEL_ROW, PIXEL_NOT_KERNEL, PIXEL_NOT_KERNEL)};
#undef PIXEL_CHANNEL_ROW
#undef PIXEL_PIXEL_ROW
#undef PIXEL_NOT_KERNEL
static_assert(std::size(channelrowtable) == members::kernelcount && inorder(channelrowtable),
              "the channel rows list every per-channel and pixel member, in catalogue order");

std::span<const RowEntry> channelrowset() { return channelrowtable; }
