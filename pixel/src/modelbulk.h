// The colour-model members of the bulk path, included once per instruction set into its
// own namespace after blockloops.h and colorlanes.h (so no include guard, and nothing
// included here).
//
// A block of pixels goes through in batches: source and destination channels become planes
// of model components (one float array per component), the member's rule builds the mixed
// planes, they go back to RGB planes, are clamped where the model needs it and become
// bytes (XYZ and Lab go straight to bytes); then the usual mix writes the block. Where
// convertcolors' stages (colorlanes.h) come within 10 % of the rows' own forms or beat
// them, a model's conversions are theirs, the channels taken to the float planes the
// stages read: CMYK, YIQ and YUV both ways, HSL and HCY back to RGB. The other conversions
// are the rows' own, each faster by the margin noted at it (bench/model_rows.cpp times
// both forms of every member). Each is a branch-free loop over the batch, vectorised by
// the compiler or in explicit lanes; every value is computed by the same operations, in
// the same order and precision, as the one-colour conversions, or taken from an estimate
// only where the estimate settles what is stored (the float; for the curve back to RGB
// here, the channel value), so the bits are theirs. Lanes whose input leaves the range
// these loops are written for (a hue outside 0..1 in HSV, a result that is not a channel
// value in a member that does not clamp) are marked and redone per pixel with the member
// itself, so the result is that of blendpixel always.

namespace models {

using namespace colorcore;


// --- explicit lanes for the models the compiler does not vectorise by itself ---
// Doubles in registers of the instruction set's width (kBytes from vectorlanes.h), with
// every operation in the order and precision of the one-colour conversions. Batches are
// processed in whole registers: lanes past the batch's end compute on the neighbouring
// (initialised) entries of the arrays and are never used.
constexpr int kD = kBytes / 8;
typedef double D __attribute__((vector_size(kBytes)));
typedef std::int64_t L __attribute__((vector_size(kBytes)));
typedef std::uint64_t UL __attribute__((vector_size(kBytes)));
typedef float Fh __attribute__((vector_size(kBytes / 2)));
typedef std::int32_t Ih __attribute__((vector_size(kBytes / 2)));
typedef std::uint8_t Bh __attribute__((vector_size(kD)));

PIXEL_LANE D dsplat(double v) { return D{} + v; }
PIXEL_LANE D loadplane(const float* p) {
    Fh f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, D);
}
PIXEL_LANE void storeplane(float* p, D v) {
    const Fh f = __builtin_convertvector(v, Fh);
    std::memcpy(p, &f, sizeof f);
}
// A channel as colorfromints stores it, widened (see unittable).
PIXEL_LANE D unitlanes(const std::uint8_t* p) {
    D v;
    for (int l = 0; l < kD; ++l) v[l] = unittable.value[p[l]];
    return v;
}
// The double of a float rounding of v.
PIXEL_LANE D asfloat(D v) { return __builtin_convertvector(__builtin_convertvector(v, Fh), D); }
PIXEL_LANE D dabs(D v) { return (D)((L)v & 0x7FFFFFFFFFFFFFFFll); }
PIXEL_LANE D dmax(D a, D b) { return a > b ? a : b; }
PIXEL_LANE D dmin(D a, D b) { return a < b ? a : b; }
// Truncation toward zero of values inside the int range, as static_cast<int>.
PIXEL_LANE D dtrunc(D v) {
#if PIXEL_VECTOR_BYTES == 64
    return (D)_mm512_mask_roundscale_pd((__m512d)v, 0xFF, (__m512d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#elif PIXEL_VECTOR_BYTES == 32
    return (D)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#else
    return __builtin_convertvector(__builtin_convertvector(v, Ih), D);
#endif
}

// a / b for a constant b whose significand is short (a float's or a small integer's), with
// the division's very bits. AVX-512 multiplies by y = 1/b and corrects once with fused
// multiply-adds: q = a y is within two units in the last place of a/b, r = a - bq is exact
// and q + ry is within 2^-100 (relatively) of a/b, while a/b, a quotient by a short
// significand, is either a double or farther than 2^-80 from every midpoint between two;
// so q + ry rounds as a/b does. A zero's quotient is q (signed as a); a register with
// another quotient outside 2^-900..2^900 in size (infinite, NaN, or where r could
// underflow) is divided. Elsewhere the division.
// dividebyproduct is the same arithmetic for one value.
PIXEL_LANE D divideby(D a, double b) {
#if PIXEL_VECTOR_BYTES == 64
    const __m512d y = _mm512_set1_pd(1 / b), q = _mm512_mul_pd((__m512d)a, y);
    const __m512d size = _mm512_abs_pd(q);
    const __mmask8 zero = _mm512_cmp_pd_mask((__m512d)a, _mm512_setzero_pd(), _CMP_EQ_OQ);
    const __mmask8 usual = (_mm512_cmp_pd_mask(size, _mm512_set1_pd(0x1p-900), _CMP_GT_OQ) &
                            _mm512_cmp_pd_mask(size, _mm512_set1_pd(0x1p900), _CMP_LT_OQ)) |
                           zero;
    if (usual != 0xFF) [[unlikely]]
        return a / b;
    const __m512d corrected = _mm512_fmadd_pd(_mm512_fnmadd_pd(q, _mm512_set1_pd(b), (__m512d)a), y, q);
    return (D)_mm512_mask_blend_pd(zero, corrected, q);  // a zero's quotient keeps its sign
#else
    return a / b;
#endif
}

// table[index[i]] for every lane, for a table of `Size` entries (16, 64 or 128). AVX-512
// selects from registers with two-register permutes (16 entries each) and blends on the
// index's higher bits; gathers are much slower on processors that mitigate gather data
// sampling.
template <int Size = 128>
PIXEL_LANE D gatherlanes(const double* table, L index) {
#if PIXEL_VECTOR_BYTES == 64
    const __m512i i = (__m512i)index;
    __m512d part[Size / 16];
    for (int k = 0; k < Size / 16; ++k)
        part[k] = _mm512_permutex2var_pd(_mm512_loadu_pd(table + 16 * k), i, _mm512_loadu_pd(table + 16 * k + 8));
    const __mmask8 b4 = _mm512_test_epi64_mask(i, _mm512_set1_epi64(16));
    const __mmask8 b5 = _mm512_test_epi64_mask(i, _mm512_set1_epi64(32));
    if constexpr (Size == 16) return (D)part[0];
    __m512d q0 = _mm512_mask_blend_pd(b5, _mm512_mask_blend_pd(b4, part[0], part[1]), _mm512_mask_blend_pd(b4, part[2], part[3]));
    if constexpr (Size == 64) {
        return (D)q0;
    } else {
        const __mmask8 b6 = _mm512_test_epi64_mask(i, _mm512_set1_epi64(64));
        const __m512d q1 =
            _mm512_mask_blend_pd(b5, _mm512_mask_blend_pd(b4, part[4], part[5]), _mm512_mask_blend_pd(b4, part[6], part[7]));
        return (D)_mm512_mask_blend_pd(b6, q0, q1);
    }
#elif PIXEL_VECTOR_BYTES == 32
    return (D)_mm256_i64gather_pd(table, (__m256i)index, 8);
#else
    D out;
    for (int i = 0; i < kD; ++i) out[i] = table[index[i]];
    return out;
#endif
}

// CurveEstimate::settles for every lane (v above 0.0031308): the lanes it settles, with
// their bytes in `byte`.
PIXEL_LANE L curvesettles(const CurveEstimate& curve, D v, D& byte) {
    constexpr std::int64_t mantissa = 0x000FFFFFFFFFFFFFll, one = 0x3FF0000000000000ll;
    constexpr double E = CurveEstimate::kError;
    const double* c = CurveEstimate::kPoly;
    const L bits = (L)v;
    const L e = ((bits >> 52) & 0x7FF) - (1023 + CurveEstimate::kFirstExponent);
    const D t = (D)((bits & mantissa) | one) * 2 - 3, t2 = t * t;
    const D p = (c[0] + c[1] * t) + t2 * ((c[2] + c[3] * t) + t2 * ((c[4] + c[5] * t) + t2 * c[6]));
    const D x = gatherlanes<16>(curve.scale, e & 15) * p - CurveEstimate::kOffset;  // |x| < 400 in every lane
    const D k = dtrunc(x), f = x - k;
    const L full = (L)(v >= 2.0) | (L)(x >= 255 + E);
    byte = full | (L)(x >= 255) ? dsplat(255) : k;
    return full | ((L)(f >= E) & (L)(f <= 1 - E));
}

// CubeRoot::estimate for every lane; the lanes it covers (2^-8 <= v < 2^8).
PIXEL_LANE L cuberootlanes(const CubeRoot& root, D v, D& out) {
    constexpr std::int64_t mantissa = 0x000FFFFFFFFFFFFFll, one = 0x3FF0000000000000ll;
    const double* a = CubeRoot::kSeries;
    const L bits = (L)v;
    const L e = ((bits >> 52) & 0x7FF) - (1023 + CubeRoot::kFirstExponent);
    const L j = (bits >> 46) & 63;
    const D m = (D)((bits & mantissa) | one);
    const D r = m * gatherlanes<64>(root.invc, j) - 1, r2 = r * r;
    const D p = (a[0] + a[1] * r) + r2 * ((a[2] + a[3] * r) + r2 * ((a[4] + a[5] * r) + r2 * a[6]));
    out = gatherlanes<16>(root.scale, e & 15) * gatherlanes<64>(root.cy, j) * p;
    return (L)((UL)e < 16);
}

// The lanes where two bounds of a value round to different floats; `lo`'s float.
PIXEL_LANE L floatsdiffer(D lo, D hi, Fh& out) {
    out = __builtin_convertvector(lo, Fh);
    return __builtin_convertvector((Ih)(out != __builtin_convertvector(hi, Fh)), L);
}

// Whether any lane of a mask (0 or -1 per lane) is set.
PIXEL_LANE bool anylane(L v) {
#if PIXEL_VECTOR_BYTES == 64
    return _mm512_test_epi64_mask((__m512i)v, (__m512i)v) != 0;
#elif PIXEL_VECTOR_BYTES == 32
    return !_mm256_testz_si256((__m256i)v, (__m256i)v);
#elif defined(__SSE2__)
    return _mm_movemask_epi8((__m128i)v) != 0;
#else
    bool any = false;
    for (int i = 0; i < kD; ++i) any = any || v[i] != 0;
    return any;
#endif
}

// Redoes the lanes of a batch that a mask marks, one by one.
template <class Redo>
inline void redolanes(L outside, int base, int n, Redo redo) {
    if (!anylane(outside)) return;
    for (int i = 0; i < kD && base + i < n; ++i)
        if (outside[i]) redo(base + i);
}

// The conversions of a model are each one function for all its members (not inlined into
// every member's loop): a call per batch costs nothing measurable and keeps the code small.

// A batch is the stages' (colorlanes.h): the planes of a batch are theirs.
constexpr int kBatch = colorconvertcore::kBatch;

struct Planes {
    alignas(64) float c[4][kBatch];
};

// --- the rows through the stages of convertcolors ---
// A byte channel becomes the float colorfromints stores, c / 255 rounded from double: the
// quotient in float rounds to the same float for every channel value (checked here), and a
// float division a lane costs less than the double arithmetic or a table read (a gather).
constexpr bool unitquotientsagree() {
    for (int c = 0; c < 256; ++c)
        if (static_cast<float>(c) / 255.0f != static_cast<float>(c / 255.0)) return false;
    return true;
}
static_assert(unitquotientsagree(), "c / 255 in float and in double round to the same float for every byte c");

inline void unitplanes(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& rgb) {
    for (int i = 0; i < n; ++i) {
        rgb.c[0][i] = static_cast<float>(R[i]) / 255.0f;
        rgb.c[1][i] = static_cast<float>(G[i]) / 255.0f;
        rgb.c[2][i] = static_cast<float>(B[i]) / 255.0f;
    }
}

// A model's rows from its two stages: the channels as floats into the stage from RGB, the
// mixed planes through the stage to RGB. The stages give the one-colour functions' bits for
// every input (the colours they cannot settle they redo with those functions), so nothing is
// marked here; tobytes clamps where the member does and marks what is not a channel value.
template <pixel::Model Which, bool Clamp>
struct stagemodel {
    static constexpr bool clamp = Clamp;
    static constexpr Stage fromrgb = kStages[static_cast<int>(Which)].fromrgb, torgb = kStages[static_cast<int>(Which)].torgb;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        Planes rgb;
        unitplanes(R, G, B, n, rgb);
        fromrgb(rgb.c, out.c, n);
    }
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t*) { torgb(in.c, out.c, n); }
};
using stages_HSL = stagemodel<pixel::Model::hsl, false>;
using stages_HSV = stagemodel<pixel::Model::hsv, false>;
using stages_HCY = stagemodel<pixel::Model::hcy, true>;
using stages_CMYK = stagemodel<pixel::Model::cmyk, false>;
using stages_XYZ = stagemodel<pixel::Model::xyz, true>;
using stages_LAB = stagemodel<pixel::Model::lab, true>;
using stages_YIQ = stagemodel<pixel::Model::yiq, true>;
using stages_YUV = stagemodel<pixel::Model::yuv, true>;

// Sums, products and means of stored components are formed in double and stored as float.
inline float f(double v) { return static_cast<float>(v); }

// Back to RGB through the stage. The way in stays the rows' own (exact quotients in explicit
// lanes, from the channels' table): with the stage's way in instead (the channels made
// floats, the quotients estimated and settled), the HSL rows ran at 0.80x (AVX-512), 0.61x
// (AVX2) and 0.59x (baseline) of this form's speed (medians over the 14 members, of 61
// composites each, two runs agreeing within 0.01).
struct model_HSL : stages_HSL {
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; i += kD) {
            const D r = unitlanes(R + i), g = unitlanes(G + i), b = unitlanes(B + i);
            const D mx = dmax(dmax(r, g), b), mn = dmin(dmin(r, g), b);
            const D l = (mx + mn) / 2;
            const D d = mx - mn;
            const D s = d / (l > 0.5 ? 2 - mx - mn : mx + mn);
            const L red = (L)(mx == r), green = (L)(mx == g);
            const D num = red ? g - b : (green ? b - r : r - g);
            const D offset = red ? (g < b ? dsplat(6) : D{}) : (green ? dsplat(2) : dsplat(4));
            const D h = divideby(num / d + offset, 6);
            const L grey = (L)(mx == mn);
            storeplane(out.c[0] + i, grey ? D{} : h);
            storeplane(out.c[1] + i, grey ? D{} : s);
            storeplane(out.c[2] + i, l);
        }
    }
};

// Both ways the rows' own. With the stage's way in, the HSV rows ran at 0.78x (AVX-512),
// 0.56x (AVX2) and 0.52x (baseline) of this form's speed; with its way back (every hue, where
// this loop takes 0..1 and marks the rest), at 0.94x, 0.88x and 0.85x (medians over the
// four members, of 61 composites each, two runs agreeing within 0.01): one form serves
// every instruction set, and the way back loses 12-15 % at AVX2 and baseline.
struct model_HSV {
    static constexpr bool clamp = false;
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; i += kD) {
            const D r = unitlanes(R + i), g = unitlanes(G + i), b = unitlanes(B + i);
            const D mx = dmax(dmax(r, g), b), mn = dmin(dmin(r, g), b);  // float max and min, widened
            const D d = mx - mn;
            const D s = mx != 0 ? d / mx : D{};
            // One quotient per lane, as in the one-colour hue: the numerator and the sextant offset
            // are chosen first (red first, then green).
            const L red = (L)(mx == r), green = (L)(mx == g);
            const D num = red ? g - b : (green ? b - r : r - g);
            const D offset = red ? (g < b ? dsplat(6) : D{}) : (green ? dsplat(2) : dsplat(4));
            const D h = divideby(num / d + offset, 6);
            storeplane(out.c[0] + i, mx == mn ? D{} : h);
            storeplane(out.c[1] + i, s);
            storeplane(out.c[2] + i, mx);
        }
    }
    // Written for hues in 0..1 (sextants 0 to 5); other lanes are marked.
    [[gnu::noinline]] static void back(const Planes& in, Planes& out, int n, std::uint8_t* bad) {
        for (int i = 0; i < n; i += kD) {
            const D h6 = loadplane(in.c[0] + i) * 6.0, s = loadplane(in.c[1] + i), v = loadplane(in.c[2] + i);
            const L ok = (L)(h6 >= 0) & (L)(h6 < 6);
            const D hc = ok ? h6 : D{};
            const D f = hc - dtrunc(hc);
            const D p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
            const D r = hc < 1 ? v : (hc < 2 ? q : (hc < 4 ? p : (hc < 5 ? t : v)));
            const D g = hc < 1 ? t : (hc < 3 ? v : (hc < 4 ? q : p));
            const D b = hc < 2 ? p : (hc < 3 ? t : (hc < 5 ? v : q));
            storeplane(out.c[0] + i, r);
            storeplane(out.c[1] + i, g);
            storeplane(out.c[2] + i, b);
            if (anylane(~ok))
                for (int l = 0; l < kD && i + l < n; ++l) bad[i + l] = static_cast<std::uint8_t>(bad[i + l] | (ok[l] ? 0 : 1));
        }
    }
};

// Back to RGB through the stage. The way in stays the rows' own: with the stage's, the HCY
// rows ran at 0.85x (AVX-512), 0.65x (AVX2) and 0.58x (baseline) of this form's speed
// (medians over the four members, of 61 composites each, two runs agreeing within 0.03).
struct model_HCY : stages_HCY {
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        for (int i = 0; i < n; i += kD) {
            const D r = unitlanes(R + i), g = unitlanes(G + i), b = unitlanes(B + i);
            const D mx = dmax(dmax(r, g), b), mn = dmin(dmin(r, g), b);
            const D chroma = mx - mn;
            const D luma = single(0.30) * r + single(0.59) * g + single(0.11) * b;
            const L red = (L)(mx == r), green = (L)(mx == g);
            const D q = (red ? g - b : (green ? b - r : r - g)) / chroma;
            const D h = red ? (q < 0 ? q + 6 : q) : (green ? q + 2 : q + 4);
            storeplane(out.c[0] + i, divideby(chroma != 0 ? h : D{}, 6));
            storeplane(out.c[1] + i, chroma);
            storeplane(out.c[2] + i, luma);
        }
    }
};

// Both ways through the stages.
using model_CMYK = stages_CMYK;

// Both ways the rows' own. The stages take any float, so their way in estimates the
// linearisation where these rows read it from a table of the 256 channel values, and their
// way back settles the curve's float where these rows settle only its channel value (a
// cheaper estimate, see CurveEstimate). With the stage's
// way in, the XYZ rows ran at 0.44x (AVX-512), 0.38x (AVX2) and 0.35x (baseline) of this
// form's speed; with its way back (and tobytes), at 0.84x, 0.79x and 0.81x (medians over the
// nine members, of 61 composites each, two runs agreeing within 0.01).
struct model_XYZ {
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        const double* lin = lineartable.value;
        for (int i = 0; i < n; i += kD) {
            D r, g, b;
            for (int l = 0; l < kD; ++l) r[l] = lin[R[i + l]], g[l] = lin[G[i + l]], b[l] = lin[B[i + l]];
            // As xyzofbytes: products with the reciprocals give the quotients' floats here.
            storeplane(out.c[0] + i, (single(0.4124) * r + single(0.3576) * g + single(0.1805) * b) * xyzinvx);
            storeplane(out.c[1] + i, (single(0.2126) * r + single(0.7152) * g + single(0.0722) * b) * xyzinvy);
            storeplane(out.c[2] + i, (single(0.0193) * r + single(0.1192) * g + single(0.9505) * b) * xyzinvz);
        }
    }
    // Straight to channel values (in place of back and tobytes): the clamped curve's byte.
    [[gnu::noinline]] static void bytes(const Planes& in, int n, std::uint8_t* R, std::uint8_t* G, std::uint8_t* B) {
        std::uint8_t* channel[3] = {R, G, B};
        for (int i = 0; i < n; i += kD) {
            // y is the float itself: its product by 100 is exact in double precision, so the
            // quotient by 100 is exactly representable and the division returns it.
            const D x = divideby(loadplane(in.c[0] + i) * single(95.047), 100), y = loadplane(in.c[1] + i),
                    z = divideby(loadplane(in.c[2] + i) * single(108.883), 100);
            const D v[3] = {single(3.2406) * x - single(1.5372) * y - single(0.4986) * z,
                            -single(0.9689) * x + single(1.8758) * y + single(0.0415) * z,
                            single(0.0557) * x - single(0.2040) * y + single(1.0570) * z};
            // Curved lanes: the curve's channel value where the estimate settles it (see
            // CurveEstimate), the rest by the expression; the line's float (below 0.0405, but
            // negative values clamped to 0) times 255.
            L settled[3];
            D byte[3];
            for (int c = 0; c < 3; ++c) settled[c] = curvesettles(curveestimate, v[c], byte[c]);
            for (int c = 0; c < 3; ++c) {
                const L curved = (L)(v[c] > single(0.0031308));
                D line = asfloat(single(12.92) * v[c]);
                line = line >= 0 ? line : D{};  // NaN too
                const D value = curved ? byte[c] : dtrunc(255.0 * line);
                // Whole registers: the block's arrays run on past the batch.
                const Bh b8 = __builtin_convertvector(__builtin_convertvector(value, Ih), Bh);
                std::memcpy(channel[c] + i, &b8, sizeof b8);
                redolanes(curved & ~settled[c], i, n, [&](int j) {
                    channel[c][j] = static_cast<std::uint8_t>(CurveEstimate::byteof(v[c][j - i]));
                });
            }
        }
    }
};

// Both ways the rows' own, on the XYZ rows' conversions (see model_XYZ). With the stage's
// way in, the Lab rows ran at 0.62x (AVX-512), 0.64x (AVX2) and 0.55x (baseline) of this
// form's speed; with its way back (and tobytes), at 0.89x, 0.85x and 0.85x (medians over the
// seven members, of 61 composites each, two runs agreeing within 0.01).
struct model_LAB {
    [[gnu::noinline]] static void to(const std::uint8_t* R, const std::uint8_t* G, const std::uint8_t* B, int n, Planes& out) {
        Planes xyz;
        model_XYZ::to(R, G, B, n, xyz);
        for (int i = 0; i < n; i += kD) {
            // Each f as an interval (a cube root's estimate, CubeRoot::kBound wide; the
            // line's value exactly), then each component's bounds: where they give one
            // float it is the component's.
            D v[3], lo[3], hi[3];
            L redo{};
            for (int c = 0; c < 3; ++c) {
                v[c] = loadplane(xyz.c[c] + i);
                D root;
                const L inside = cuberootlanes(cuberoot, v[c], root);
                const L above = (L)(v[c] > labe);
                const D line = labslope * v[c] + labk, d = root * CubeRoot::kBound;
                lo[c] = above ? root - d : line;
                hi[c] = above ? root + d : line;
                redo |= above & ~inside;
            }
            Fh L, a, b;
            redo |= floatsdiffer(116 * lo[1] - 16, 116 * hi[1] - 16, L);
            redo |= floatsdiffer(500 * (lo[0] - hi[1]), 500 * (hi[0] - lo[1]), a);
            redo |= floatsdiffer(200 * (lo[1] - hi[2]), 200 * (hi[1] - lo[2]), b);
            std::memcpy(out.c[0] + i, &L, sizeof L);
            std::memcpy(out.c[1] + i, &a, sizeof a);
            std::memcpy(out.c[2] + i, &b, sizeof b);
            redolanes(redo, i, n, [&](int j) {
                auto f = [](double t) { return t > labe ? power(t, third) : labslope * t + labk; };
                const double fx = f(v[0][j - i]), fy = f(v[1][j - i]), fz = f(v[2][j - i]);
                out.c[0][j] = static_cast<float>(116 * fy - 16);
                out.c[1][j] = static_cast<float>(500 * (fx - fy));
                out.c[2][j] = static_cast<float>(200 * (fy - fz));
            });
        }
    }
    [[gnu::noinline]] static void bytes(const Planes& in, int n, std::uint8_t* R, std::uint8_t* G, std::uint8_t* B) {
        Planes xyz;
        for (int i = 0; i < n; i += kD) {
            const D fy = divideby(loadplane(in.c[0] + i) + 16.0, 116);
            const D fx = divideby(loadplane(in.c[1] + i), 500) + fy;
            const D fz = fy - divideby(loadplane(in.c[2] + i), 200);
            const D cx = fx * fx * fx, cy = fy * fy * fy, cz = fz * fz * fz;
            storeplane(xyz.c[0] + i, cx > labe ? cx : divideby(fx - labk, labslope));
            storeplane(xyz.c[1] + i, cy > labe ? cy : divideby(fy - labk, labslope));
            storeplane(xyz.c[2] + i, cz > labe ? cz : divideby(fz - labk, labslope));
        }
        model_XYZ::bytes(xyz, n, R, G, B);
    }
};

// Both ways through the stages.
using model_YIQ = stages_YIQ;
using model_YUV = stages_YUV;

// RGB planes to channel values: clamped to 0..1 (NaN to 0) where the model needs it, then
// 255 x each, truncated. A value that is not a channel value marks its lane.
template <bool Clamp>
[[gnu::noinline]] void tobytes(const Planes& rgb, int n, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b,
                               std::uint8_t* bad) {
    std::uint8_t* channel[3] = {r, g, b};
    for (int i = 0; i < n; i += kD) {
        L off{};
        for (int c = 0; c < 3; ++c) {
            Fh v;
            std::memcpy(&v, rgb.c[c] + i, sizeof v);
            if constexpr (Clamp) {
                v = v >= 0 ? v : Fh{};
                v = v <= 1 ? v : Fh{} + 1.0f;
            }
            const D x = 255.0 * __builtin_convertvector(v, D);
            const L ok = (L)(x >= 0) & (L)(x < 256);
            off |= ~ok;
            // Whole registers: the block's arrays run on past the batch.
            const Bh value = __builtin_convertvector(__builtin_convertvector(ok ? x : D{}, Ih), Bh);
            std::memcpy(channel[c] + i, &value, sizeof value);
        }
        Bh marks;
        std::memcpy(&marks, bad + i, sizeof marks);
        marks |= __builtin_convertvector(off & 1, Bh);
        std::memcpy(bad + i, &marks, sizeof marks);
    }
}

// The blended colour of a block for the member with rule Rule; marks lanes in `bad`.
template <class Rule>
void modelblock(Block& k, int m, std::uint8_t* bad) {
    using Model = typename Rule::Model;
    for (int start = 0; start < m; start += kBatch) {
        const int n = m - start < kBatch ? m - start : kBatch;
        Planes s{}, d{}, mix, rgb{};
        Model::to(k.sr + start, k.sg + start, k.sb + start, n, s);
        Model::to(k.dr + start, k.dg + start, k.db + start, n, d);
        mix = d;
        Rule::apply(s, d, mix, n);
        if constexpr (requires { &Model::bytes; }) {
            Model::bytes(mix, n, k.br + start, k.bg + start, k.bb + start);
        } else {
            Model::back(mix, rgb, n, bad + start);
            tobytes<Model::clamp>(rgb, n, k.br + start, k.bg + start, k.bb + start, bad + start);
        }
    }
}

#define S(k) s.c[k][i]
#define D(k) d.c[k][i]
#define M(k) m.c[k][i]
#define PIXEL_MODEL_RULE(name, model, rule)                                              \
    struct rule_##name {                                                                \
        using Model = model_##model;                                                    \
        static void apply(const Planes& s, const Planes& d, Planes& m, int n) {         \
            for (int i = 0; i < n; ++i) {                                               \
                (void)s, (void)d;                                                       \
                rule;                                                                   \
            }                                                                           \
        }                                                                               \
        static void block(Block& k, int m, std::uint8_t* bad) { modelblock<rule_##name>(k, m, bad); } \
    };
// The base member's block, then the per-channel formula with the source.
#define PIXEL_MODEL_THEN(name, base, channel)                                                  \
    struct rule_##name {                                                                       \
        static void block(Block& k, int m, std::uint8_t* bad) {                                \
            rule_##base::block(k, m, bad);                                                     \
            for (int i = 0; i < m; ++i) {                                                      \
                k.br[i] = static_cast<std::uint8_t>(kernel::ch::channel(k.sr[i], k.br[i]));    \
                k.bg[i] = static_cast<std::uint8_t>(kernel::ch::channel(k.sg[i], k.bg[i]));    \
                k.bb[i] = static_cast<std::uint8_t>(kernel::ch::channel(k.sb[i], k.bb[i]));    \
            }                                                                                  \
        }                                                                                      \
    };
#define PIXEL_NOT_MODEL(...)
PIXEL_BLEND_MEMBERS(PIXEL_NOT_MODEL, PIXEL_NOT_MODEL, PIXEL_MODEL_RULE, PIXEL_MODEL_THEN)
#undef PIXEL_MODEL_RULE
#undef PIXEL_MODEL_THEN
#undef S
#undef D
#undef M

// Writes pixel i of a block again through the member itself, from the block's copy of the
// source and destination (for lanes the vector stages marked).
template <bool Rgba>
void redopixel(const Block& k, int i, std::uint8_t* p, int opacity, int flags, BlendFunction fn) {
    const std::uint32_t src = static_cast<std::uint32_t>(k.sa[i]) << 24 | static_cast<std::uint32_t>(k.sr[i]) << 16 |
                              static_cast<std::uint32_t>(k.sg[i]) << 8 | k.sb[i];
    const std::uint32_t dst = static_cast<std::uint32_t>(k.da[i]) << 24 | static_cast<std::uint32_t>(k.dr[i]) << 16 |
                              static_cast<std::uint32_t>(k.dg[i]) << 8 | k.db[i];
    const int alpha = core::scalealpha(k.sa[i], opacity);
    const std::uint32_t out = alpha == 0 ? dst : core::mix(src, dst, alpha, flags, fn);
    p[4 * i + 3] = static_cast<std::uint8_t>(out >> 24);
    p[4 * i + redat<Rgba>] = static_cast<std::uint8_t>(out >> 16);
    p[4 * i + 1] = static_cast<std::uint8_t>(out >> 8);
    p[4 * i + blueat<Rgba>] = static_cast<std::uint8_t>(out);
}

// One row of n pixels through the member with rule Rule (whose per-pixel form is Fn);
// opacity 1..255, flags with at least one of the four bits.
template <class Rule, auto Fn>
void blendrow(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags) {
    const Unpack us = srgba ? &unpack<true> : &unpack<false>;
    const Unpack ud = drgba ? &unpack<true> : &unpack<false>;
    const Mix mix = mixfor(drgba, flags, opacity == 255);
    Block k{};  // whole registers read past a short block's end: keep those bytes defined
    alignas(64) std::uint8_t bad[kBlock] = {};
    for (int start = 0; start < n; start += kBlock) {
        const int m = n - start < kBlock ? n - start : kBlock;
        us(s + 4 * start, m, k.sr, k.sg, k.sb, k.sa);
        ud(d + 4 * start, m, k.dr, k.dg, k.db, k.da);
        std::fill(bad, bad + m, std::uint8_t{0});
        if (flags & 7) Rule::block(k, m, bad);
        mix(k, d + 4 * start, m, opacity);
        if (!(flags & 7)) continue;
        for (int i = 0; i < m; ++i)
            if (bad[i]) (drgba ? redopixel<true> : redopixel<false>)(k, i, d + 4 * start, opacity, flags, Fn);
    }
}

}  // namespace models

// Every colour-model member with its row for this instruction set, in catalogue order.
#define PIXEL_ROW_ENTRY(name, ...) RowEntry{members::name, #name, &models::blendrow<models::rule_##name, &pixel::name>},
inline constexpr RowEntry modelrowtable[] = {
    PIXEL_BLEND_MEMBERS(PIXEL_NOT_MODEL, PIXEL_NOT_MODEL, PIXEL_ROW_ENTRY, PIXEL_ROW_ENTRY)};
#undef PIXEL_ROW_ENTRY
#undef PIXEL_NOT_MODEL
static_assert(std::size(modelrowtable) == members::modelcount && inorder(modelrowtable),
              "the model rows list every colour-model member, in catalogue order");

std::span<const RowEntry> modelrowset() { return modelrowtable; }
