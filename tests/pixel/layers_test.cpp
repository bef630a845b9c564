// The layer model against an exact rational reference written here, its worked cases, its
// image forms and its names.
#include <pixel/blend.h>
#include <pixel/layers.h>
#include <pixel/options.h>
#include <pixel/simd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef TESSAVO_EXACT_REFERENCE
#include <boost/multiprecision/cpp_int.hpp>
#endif

using namespace pixel;

namespace {

std::uint32_t argb(int a, int r, int g, int b) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

std::string hex(std::uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// A random straight pixel, or a premultiplied one (colours at most alpha); alpha 0 and 255
// come up often, as they do in real layers.
std::uint32_t randompixel(std::mt19937& rng, bool premultiplied) {
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 5);
    const int choice = pick(rng);
    const int a = choice == 0 ? 0 : choice == 1 ? 255 : byte(rng);
    int c[3];
    for (int& v : c) v = premultiplied ? (a ? byte(rng) % (a + 1) : 0) : byte(rng);
    return argb(a, c[0], c[1], c[2]);
}

// Fixed pairs: opaque, transparent and half-covered backdrops and sources, greys and the
// corners of the colour cube.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& fixedpairs() {
    static const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs = {
        {0xFFFF0000, 0xFF0000FF}, {0xFFFF0000, 0x00000000}, {0x80FF0000, 0x000000FF}, {0x80FF0000, 0xFF0000FF},
        {0x80808080, 0x80404040}, {0xFFFFFFFF, 0xFF000000}, {0xFF000000, 0xFFFFFFFF}, {0x00FFFFFF, 0xFF123456},
        {0x40C08020, 0xC0204080}, {0xFF7F7F7F, 0xFF808080}, {0x01FFFFFF, 0x01000000}, {0xFE10F0E0, 0x7F7F7F7F},
    };
    return pairs;
}

// --- the worked cases ---
TEST(Layers, WorkedCases) {
    struct Case {
        const char* what;
        const char* mode;
        std::uint32_t src, dst, expected;
    };
    const Case cases[] = {
        {"opaque red multiplied onto a transparent pixel stays red", "multiply", 0xFFFF0000, 0x00000000, 0xFFFF0000},
        {"50% red over transparent blue: the blue does not leak in", "normal", 0x80FF0000, 0x000000FF, 0x80FF0000},
        {"50% red over opaque blue mixes", "normal", 0x80FF0000, 0xFF0000FF, 0xFF80007F},
        {"color-dodge keeps a black backdrop black", "color-dodge", 0xFFFFFF0A, 0xFF000500, 0xFF00FF00},
        {"transparent over transparent is transparent black", "screen", 0x00FFFFFF, 0x00FFFFFF, 0x00000000},
    };
    for (const Case& c : cases) {
        const Layering how = layermodebyname(c.mode);
        EXPECT_EQ(hex(compositelayer(c.src, c.dst, how)), hex(c.expected)) << c.what;
    }
    int r = -1, g = -1, b = -1;
    blendlayercolour(layermodebyname("color-dodge"), 255, 255, 10, 0, 5, 0, r, g, b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 255, 0})) << "the blended colour of the color-dodge edge";
}

TEST(Layers, PremultipliedColourAboveItsAlphaReadsAsTheAlpha) {
    Layering how;
    how.premultiplied = true;
    how.op = LayerOperator::copy;
    EXPECT_EQ(hex(compositelayer(0x80FF0010, 0, how)), hex(0x80800010));
}

TEST(Layers, OpacityOutsideItsRangeIsRefused) {
    Layering how;
    how.opacity = 256;
    EXPECT_THROW(compositelayer(0, 0, how), std::invalid_argument);
    how.opacity = -1;
    EXPECT_THROW(compositelayer(0, 0, how), std::invalid_argument);
}

#ifdef TESSAVO_EXACT_REFERENCE
// --- the exact reference: rationals of unbounded integers, written from the W3C formulas ---
using R = boost::multiprecision::number<boost::multiprecision::cpp_rational_backend, boost::multiprecision::et_off>;
using boost::multiprecision::cpp_int;

// x + y sqrt(m): soft-light's square root kept symbolic (every step after it is linear).
struct V {
    R x, y, m;
};
V operator+(const V& a, const V& b) { return {a.x + b.x, a.y + b.y, a.y != 0 ? a.m : b.m}; }
V operator*(const V& a, const R& k) { return {a.x * k, a.y * k, a.m}; }
V lit(const R& r) { return {r, 0, 0}; }

// Whether a >= t, exactly.
bool atleast(const V& a, const R& t) {
    const R u = t - a.x;  // y sqrt(m) >= u ?
    if (a.y >= 0) return u <= 0 || a.y * a.y * a.m >= u * u;
    return u <= 0 && a.y * a.y * a.m <= u * u;
}
// The nearest integer, halves upward: a floating estimate, then settled by exact comparisons.
int nearest(const V& a) {
    const double estimate = a.x.convert_to<double>() + a.y.convert_to<double>() * std::sqrt(a.m.convert_to<double>());
    int k = static_cast<int>(std::floor(estimate + 0.5));
    while (!atleast(a, R(2 * k - 1, 2))) --k;
    while (atleast(a, R(2 * k + 1, 2))) ++k;
    return k;
}

R rmin(const R& a, const R& b) { return a < b ? a : b; }
R rmax(const R& a, const R& b) { return a < b ? b : a; }

V refseparable(LayerMode m, const R& cb, const R& cs) {
    auto mul = [](const R& b, const R& s) { return b * s; };
    auto scr = [](const R& b, const R& s) { return b + s - b * s; };
    auto hard = [&](const R& b, const R& s) { return s <= R(1, 2) ? mul(b, 2 * s) : scr(b, 2 * s - 1); };
    switch (m) {
    case LayerMode::normal: return lit(cs);
    case LayerMode::multiply: return lit(mul(cb, cs));
    case LayerMode::screen: return lit(scr(cb, cs));
    case LayerMode::overlay: return lit(hard(cs, cb));
    case LayerMode::darken: return lit(rmin(cb, cs));
    case LayerMode::lighten: return lit(rmax(cb, cs));
    case LayerMode::colordodge: return lit(cb == 0 ? R(0) : cs == 1 ? R(1) : rmin(1, cb / (1 - cs)));
    case LayerMode::colorburn: return lit(cb == 1 ? R(1) : cs == 0 ? R(0) : 1 - rmin(1, (1 - cb) / cs));
    case LayerMode::hardlight: return lit(hard(cb, cs));
    case LayerMode::softlight:
        if (cs <= R(1, 2)) return lit(cb - (1 - 2 * cs) * cb * (1 - cb));
        if (cb <= R(1, 4)) return lit(cb + (2 * cs - 1) * ((((16 * cb - 12) * cb + 4) * cb) - cb));
        return {cb - (2 * cs - 1) * cb, 2 * cs - 1, cb};  // cb + (2cs - 1)(sqrt(cb) - cb)
    case LayerMode::difference: return lit(cb > cs ? cb - cs : cs - cb);
    case LayerMode::exclusion: return lit(cb + cs - 2 * cb * cs);
    default: ADD_FAILURE() << "not separable"; return lit(0);
    }
}

using C3 = std::array<R, 3>;
R rlum(const C3& c) { return R(3, 10) * c[0] + R(59, 100) * c[1] + R(11, 100) * c[2]; }
C3 rclip(C3 c) {
    const R l = rlum(c), n = rmin(rmin(c[0], c[1]), c[2]), x = rmax(rmax(c[0], c[1]), c[2]);
    if (n < 0)
        for (R& v : c) v = l + (v - l) * l / (l - n);
    if (x > 1)
        for (R& v : c) v = l + (v - l) * (1 - l) / (x - l);
    return c;
}
C3 rsetlum(C3 c, const R& l) {
    const R d = l - rlum(c);
    for (R& v : c) v += d;
    return rclip(c);
}
R rsat(const C3& c) { return rmax(rmax(c[0], c[1]), c[2]) - rmin(rmin(c[0], c[1]), c[2]); }
C3 rsetsat(const C3& c, const R& s) {
    const R hi = rmax(rmax(c[0], c[1]), c[2]), lo = rmin(rmin(c[0], c[1]), c[2]);
    C3 out;
    // Every channel by where it lies between the smallest and the largest.
    for (std::size_t k = 0; k < 3; ++k) out[k] = hi > lo ? (c[k] - lo) * s / (hi - lo) : R(0);
    return out;
}
C3 refnonseparable(LayerMode m, const C3& cb, const C3& cs) {
    if (m == LayerMode::hue) return rsetlum(rsetsat(cs, rsat(cb)), rlum(cb));
    if (m == LayerMode::saturation) return rsetlum(rsetsat(cb, rsat(cs)), rlum(cb));
    if (m == LayerMode::color) return rsetlum(cs, rlum(cb));
    return rsetlum(cb, rlum(cs));
}

std::array<R, 2> reffractions(LayerOperator op, const R& as, const R& ab) {
    switch (op) {
    case LayerOperator::clear: return {0, 0};
    case LayerOperator::copy: return {1, 0};
    case LayerOperator::destination: return {0, 1};
    case LayerOperator::sourceover: return {1, 1 - as};
    case LayerOperator::destinationover: return {1 - ab, 1};
    case LayerOperator::sourcein: return {ab, 0};
    case LayerOperator::destinationin: return {0, as};
    case LayerOperator::sourceout: return {1 - ab, 0};
    case LayerOperator::destinationout: return {0, 1 - as};
    case LayerOperator::sourceatop: return {ab, 1 - as};
    case LayerOperator::destinationatop: return {1 - ab, as};
    case LayerOperator::exclusiveor: return {1 - ab, 1 - as};
    case LayerOperator::lighter: return {1, 1};
    }
    return {0, 0};
}

int byteof(std::uint32_t v, int k) { return static_cast<int>(v >> (16 - 8 * k) & 0xFF); }  // k: 0 r, 1 g, 2 b
int alphaof(std::uint32_t v) { return static_cast<int>(v >> 24); }

std::uint32_t reference(std::uint32_t src, std::uint32_t dst, LayerMode mode, LayerOperator op, bool pm,
                        int opacity = 255) {
    const int sa = alphaof(src), da = alphaof(dst);
    const R as = R(sa) * opacity / (255 * 255), ab = R(da) / 255;
    C3 cs, cb;
    for (int k = 0; k < 3; ++k) {
        const int s = byteof(src, k), d = byteof(dst, k);
        cs[static_cast<std::size_t>(k)] = pm ? (sa ? R(std::min(s, sa)) / sa : R(0)) : R(s) / 255;
        cb[static_cast<std::size_t>(k)] = pm ? (da ? R(std::min(d, da)) / da : R(0)) : R(d) / 255;
    }
    std::array<V, 3> b;
    if (mode >= LayerMode::hue) {
        const C3 c = refnonseparable(mode, cb, cs);
        for (std::size_t k = 0; k < 3; ++k) b[k] = lit(c[k]);
    } else {
        for (std::size_t k = 0; k < 3; ++k) b[k] = refseparable(mode, cb[k], cs[k]);
    }
    const auto [fa, fb] = reffractions(op, as, ab);
    R ao = as * fa + ab * fb;
    if (op == LayerOperator::lighter) ao = rmin(ao, 1);
    const int a8 = nearest(lit(ao * 255));
    if (ao == 0) return 0;
    int out[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const V csp = b[k] * ab + lit(cs[k] * (1 - ab));
        V co = csp * (as * fa) + lit(cb[k] * ab * fb);
        if (op == LayerOperator::lighter && atleast(co, 1)) co = lit(1);
        out[k] = nearest(pm ? co * R(255) : co * (R(255) / ao));
    }
    return argb(a8, out[0], out[1], out[2]);
}

// Every mode with every operator, in both pixel forms, on the fixed pairs and on random ones.
TEST(LayersExact, EveryModeAndOperatorAgreesWithTheRationalReference) {
    std::mt19937 rng(35);
    for (const auto& [mname, mode] : layermodes())
        for (const auto& [oname, op] : layeroperators())
            for (const bool pm : {false, true}) {
                std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
                for (auto [s, d] : fixedpairs()) {
                    if (pm) {  // the same coverage, colours brought within it
                        auto clampc = [](std::uint32_t v) {
                            const int a = alphaof(v);
                            return argb(a, std::min(byteof(v, 0), a), std::min(byteof(v, 1), a), std::min(byteof(v, 2), a));
                        };
                        s = clampc(s);
                        d = clampc(d);
                    }
                    pairs.emplace_back(s, d);
                }
                for (int i = 0; i < 120; ++i) pairs.emplace_back(randompixel(rng, pm), randompixel(rng, pm));
                Layering how;
                how.mode = mode;
                how.op = op;
                how.premultiplied = pm;
                for (const auto& [s, d] : pairs)
                    ASSERT_EQ(hex(compositelayer(s, d, how)), hex(reference(s, d, mode, op, pm)))
                        << mname << " " << oname << (pm ? " premultiplied" : " straight") << " src " << hex(s) << " dst "
                        << hex(d);
            }
}

// Soft-light and the non-separable modes on many random pairs: the modes whose formulas
// have roots or long chains of divisions.
TEST(LayersExact, RootsAndDivisionChainsOnManyRandomPairs) {
    std::mt19937 rng(2027);
    for (const LayerMode mode : {LayerMode::softlight, LayerMode::hue, LayerMode::saturation, LayerMode::color,
                                 LayerMode::luminosity})
        for (int i = 0; i < 4000; ++i) {
            Layering how;
            how.mode = mode;
            how.op = static_cast<LayerOperator>(rng() % layeroperators().size());
            how.premultiplied = rng() % 2 != 0;
            const std::uint32_t s = randompixel(rng, how.premultiplied), d = randompixel(rng, how.premultiplied);
            ASSERT_EQ(hex(compositelayer(s, d, how)), hex(reference(s, d, mode, how.op, how.premultiplied)))
                << layermodename(mode) << " " << layeroperatorname(how.op) << " src " << hex(s) << " dst " << hex(d);
        }
}

// Every (source, backdrop) pair of one channel for each separable mode.
TEST(LayersExact, EverySeparablePairOfOneChannel) {
    for (const auto& [mname, mode] : layermodes()) {
        if (mode >= LayerMode::hue) continue;
        Layering how;
        how.mode = mode;
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                int r = 0, g = 0, b = 0;
                blendlayercolour(how, s, 0, 0, d, 0, 0, r, g, b);
                const int expected = nearest(refseparable(mode, R(d) / 255, R(s) / 255) * R(255));
                if (r != expected) {
                    ADD_FAILURE() << mname << " s " << s << " d " << d << ": " << r << ", exactly rounded " << expected;
                    return;
                }
            }
    }
}

TEST(LayersExact, OpacityScalesTheSourceAlphaExactly) {
    std::mt19937 rng(7);
    for (const bool pm : {false, true})
        for (int i = 0; i < 300; ++i) {
            Layering how;
            how.mode = static_cast<LayerMode>(i % 16);
            how.op = static_cast<LayerOperator>(i % 13);
            how.opacity = static_cast<int>(rng() % 256);
            how.premultiplied = pm;
            const std::uint32_t s = randompixel(rng, pm), d = randompixel(rng, pm);
            ASSERT_EQ(hex(compositelayer(s, d, how)), hex(reference(s, d, how.mode, how.op, pm, how.opacity)))
                << "opacity " << how.opacity;
        }
}
#endif

// A catalogue member as B: opaque layers give the member's own result, a transparent
// backdrop shows the source as it is, and half-covered layers mix by the blending step.
TEST(Layers, EveryCatalogueMemberWorksOnTransparentLayers) {
    std::mt19937 rng(144);
    for (const BlendMode& m : blendmodes()) {
        Layering how;
        how.member = m.function;
        for (int i = 0; i < 20; ++i) {
            const std::uint32_t s = randompixel(rng, false) | 0xFF000000u, d = randompixel(rng, false) | 0xFF000000u;
            int r = 0, g = 0, b = 0;
            m.function(s >> 16 & 0xFF, s >> 8 & 0xFF, s & 0xFF, d >> 16 & 0xFF, d >> 8 & 0xFF, d & 0xFF, r, g, b);
            ASSERT_EQ(hex(compositelayer(s, d, how)), hex(argb(255, r, g, b))) << m.name << " on opaque layers";
            ASSERT_EQ(hex(compositelayer(s, d & 0x00FFFFFFu, how)), hex(s)) << m.name << " onto a transparent pixel";
            // Half-covered backdrop, opaque source: the colour is (B + Cs) / 2, rounded half up.
            const std::uint32_t half = (d & 0x00FFFFFFu) | 0x80000000u;
            const std::uint32_t out = compositelayer(s, half, how);
            const int mixed[3] = {r, g, b};
            for (int k = 0; k < 3; ++k) {
                const int cs = static_cast<int>(s >> (16 - 8 * k) & 0xFF);
                // Cs' = (127 Cs + 128 B) / 255 exactly; round half up.
                const int expected = (2 * (127 * cs + 128 * mixed[k]) + 255) / 510;
                ASSERT_EQ(static_cast<int>(out >> (16 - 8 * k) & 0xFF), expected) << m.name << " channel " << k;
            }
        }
    }
}

// --- images ---
std::vector<std::uint8_t> randombytes(std::size_t n, std::mt19937& rng, bool premultiplied) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; i += 4) {
        const std::uint32_t p = randompixel(rng, premultiplied);
        v[i + 0] = static_cast<std::uint8_t>(p >> 16);  // R (or B in B,G,R,A rows)
        v[i + 1] = static_cast<std::uint8_t>(p >> 8);
        v[i + 2] = static_cast<std::uint8_t>(p);
        v[i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    return v;
}

std::uint32_t readpx(const std::uint8_t* p, bool rgba) {
    return argb(p[3], p[rgba ? 0 : 2], p[1], p[rgba ? 2 : 0]);
}

TEST(Layers, RowsInBothByteOrdersAreThePixelResults) {
    std::mt19937 rng(4);
    const int sw = 23, sh = 17, dw = 31, dh = 29;
    struct Case {
        int x, y;
        bool srgba, drgba, pm;
        unsigned threads;
        LayerMode mode;
        LayerOperator op;
    };
    const Case cases[] = {
        {0, 0, true, true, false, 1, LayerMode::multiply, LayerOperator::sourceover},
        {5, 3, false, false, true, 3, LayerMode::softlight, LayerOperator::sourceatop},
        {-4, 20, true, false, false, 0, LayerMode::hue, LayerOperator::exclusiveor},
        {20, -6, false, true, true, 7, LayerMode::colorburn, LayerOperator::lighter},
    };
    for (const Case& c : cases) {
        auto s = randombytes(static_cast<std::size_t>(sw) * sh * 4, rng, c.pm);
        auto d = randombytes(static_cast<std::size_t>(dw) * dh * 4, rng, c.pm);
        const auto before = d;
        Layering how;
        how.mode = c.mode;
        how.op = c.op;
        how.premultiplied = c.pm;
        compositelayerrows(PixelRows{d.data(), dw, dh, dw * 4, c.drgba}, c.x, c.y, PixelRows{s.data(), sw, sh, sw * 4, c.srgba},
                           how, c.threads);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * dw + x) * 4;
                std::uint32_t expected = readpx(before.data() + at, c.drgba);
                const int u = x - c.x, v = y - c.y;
                if (u >= 0 && v >= 0 && u < sw && v < sh)
                    expected = compositelayer(readpx(s.data() + (static_cast<std::size_t>(v) * sw + u) * 4, c.srgba), expected, how);
                ASSERT_EQ(hex(readpx(d.data() + at, c.drgba)), hex(expected)) << "at " << x << "," << y;
            }
    }
}

// Whole rows have loops of their own, on vectors at each instruction set: every mode with
// every operator, both forms and every pairing of byte orders gives the per-pixel results,
// on rows of lengths that are no multiple of any vector width and at unaligned addresses.
TEST(Layers, RowsOfEveryModeAndOperatorAreThePixelResults) {
    std::mt19937 rng(12);
    struct Shape {
        int w, h;
        std::size_t soffset, doffset;  // bytes from an aligned start
    };
    const Shape shapes[] = {{67, 3, 0, 0}, {1, 2, 1, 3}, {13, 2, 2, 1}, {39, 1, 3, 0}};
    std::vector<VectorLevel> levels{VectorLevel::baseline};
    if (supportedvector() != VectorLevel::baseline) levels.push_back(VectorLevel::avx2);
    if (supportedvector() == VectorLevel::avx512) levels.push_back(VectorLevel::avx512);
    for (const VectorLevel level : levels) {
        capvector(level);
        for (const Shape& shape : shapes)
        for (const auto& [mname, mode] : layermodes())
        for (const auto& [oname, op] : layeroperators())
            for (const bool pm : {false, true})
                for (const bool srgba : {false, true})
                    for (const bool drgba : {false, true}) {
                        const int w = shape.w, h = shape.h;
                        const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
                        std::vector<std::uint8_t> sbuf(bytes + 8), dbuf(bytes + 8);
                        const auto s0 = randombytes(bytes, rng, pm), d0 = randombytes(bytes, rng, pm);
                        std::uint8_t* s = sbuf.data() + shape.soffset;
                        std::uint8_t* d = dbuf.data() + shape.doffset;
                        std::memcpy(s, s0.data(), bytes);
                        std::memcpy(d, d0.data(), bytes);
                        if (pm && op == LayerOperator::copy) s[1] = 255, s[3] = 3;  // a colour above its alpha
                        // Colours at 0 and at their alpha, where color-dodge and color-burn switch branches (alphas
                        // whose reciprocal times themselves is not 1 in double precision among them).
                        const std::uint8_t edges[][8] = {{0, 0, 0, 200, 49, 49, 49, 49}, {98, 98, 98, 98, 0, 0, 0, 77},
                                                         {0, 0, 0, 255, 255, 255, 255, 255}, {103, 103, 103, 103, 161, 161, 161, 161}};
                        for (std::size_t k = 0; k < std::size(edges) && 4 * (8 + k) + 4 <= bytes; ++k) {
                            std::memcpy(s + 4 * (8 + k), edges[k], 4);
                            std::memcpy(d + 4 * (8 + k), edges[k] + 4, 4);
                        }
                        const std::vector<std::uint8_t> before(d, d + bytes);
                        const std::vector<std::uint8_t> dtail(dbuf.begin() + static_cast<std::ptrdiff_t>(shape.doffset + bytes), dbuf.end());
                        Layering how;
                        how.mode = mode;
                        how.op = op;
                        how.premultiplied = pm;
                        compositelayerrows(PixelRows{d, w, h, w * 4, drgba}, 0, 0, PixelRows{s, w, h, w * 4, srgba}, how);
                        for (std::size_t at = 0; at < bytes; at += 4) {
                            const std::uint32_t want = compositelayer(readpx(s + at, srgba), readpx(before.data() + at, drgba), how);
                            ASSERT_EQ(hex(readpx(d + at, drgba)), hex(want))
                                << mname << " " << oname << (pm ? " premultiplied" : " straight") << (srgba ? " rgba" : " bgra")
                                << (drgba ? " onto rgba" : " onto bgra") << " pixel " << at / 4 << " of " << w << " at level "
                                << static_cast<int>(level);
                        }
                        ASSERT_TRUE(std::equal(dtail.begin(), dtail.end(), d + bytes)) << "wrote past the row, " << mname << " " << oname;
                    }
    }
    capvector(VectorLevel::avx512);
}

// The modes computed in double precision leave pixels near a rounding boundary to be
// computed exactly: long random rows (so some such pixels come up) at each instruction set
// give the per-pixel results, and so does a row made of pairs whose results are exact halves
// before rounding (opaque greys and their halves).
TEST(Layers, LongRowsOfTheCheckedModesAreThePixelResults) {
    std::mt19937 rng(77);
    const int w = 4099;
    std::vector<VectorLevel> levels{VectorLevel::baseline};
    if (supportedvector() != VectorLevel::baseline) levels.push_back(VectorLevel::avx2);
    if (supportedvector() == VectorLevel::avx512) levels.push_back(VectorLevel::avx512);
    const LayerMode modes[] = {LayerMode::colordodge, LayerMode::colorburn, LayerMode::softlight, LayerMode::hue,
                               LayerMode::saturation, LayerMode::color, LayerMode::luminosity};
    for (const VectorLevel level : levels) {
        capvector(level);
        for (const LayerMode mode : modes)
            for (const LayerOperator op : {LayerOperator::sourceover, LayerOperator::exclusiveor, LayerOperator::lighter})
                for (const bool pm : {false, true}) {
                    auto s = randombytes(static_cast<std::size_t>(w) * 4, rng, pm);
                    auto d = randombytes(static_cast<std::size_t>(w) * 4, rng, pm);
                    for (int i = 0; i < 256; ++i) {  // half-covered greys: many results land on halves
                        const auto g = static_cast<std::uint8_t>(i), h = static_cast<std::uint8_t>(pm ? i / 2 : i);
                        const std::uint8_t sp[4] = {g, g, g, 255}, dp[4] = {h, h, h, 128};
                        std::memcpy(s.data() + 4 * i, sp, 4);
                        std::memcpy(d.data() + 4 * i, dp, 4);
                    }
                    const auto before = d;
                    Layering how;
                    how.mode = mode;
                    how.op = op;
                    how.premultiplied = pm;
                    compositelayerrows(PixelRows{d.data(), w, 1, w * 4, false}, 0, 0, PixelRows{s.data(), w, 1, w * 4, true}, how);
                    for (std::size_t at = 0; at < d.size(); at += 4) {
                        const std::uint32_t want = compositelayer(readpx(s.data() + at, true), readpx(before.data() + at, false), how);
                        ASSERT_EQ(hex(readpx(d.data() + at, false)), hex(want))
                            << layermodename(mode) << " " << layeroperatorname(op) << (pm ? " premultiplied" : " straight")
                            << " pixel " << at / 4 << " at level " << static_cast<int>(level);
                    }
                }
    }
    capvector(VectorLevel::avx512);
}

TEST(Layers, ASourceSharingTheDestinationIsReadAsItWas) {
    std::mt19937 rng(9);
    const int w = 16, h = 12;
    auto d = randombytes(static_cast<std::size_t>(w) * h * 4, rng, false);
    auto copy = d;
    Layering how;
    how.mode = LayerMode::screen;
    compositelayerrows(PixelRows{d.data(), w, h, w * 4, true}, 3, 2, PixelRows{d.data(), w, h, w * 4, true}, how);
    compositelayerrows(PixelRows{copy.data(), w, h, w * 4, true}, 3, 2, PixelRows{std::vector<std::uint8_t>(copy).data(), w, h, w * 4, true},
                       how);
    EXPECT_EQ(d, copy);
}

TEST(Layers, BadRowsAreRefused) {
    std::uint8_t px[16] = {};
    const PixelRows good{px, 2, 2, 8, true};
    EXPECT_THROW(compositelayerrows(PixelRows{px, 2, 2, 4, true}, 0, 0, good, Layering{}), std::invalid_argument);
    EXPECT_THROW(compositelayerrows(good, 0, 0, PixelRows{nullptr, 2, 2, 8, true}, Layering{}), std::invalid_argument);
    EXPECT_THROW(compositelayerrows(good, 0, 0, PixelRows{px, -1, 2, 8, true}, Layering{}), std::invalid_argument);
}

// --- names ---
TEST(LayerNames, EveryStandardNameAndAliasResolves) {
    for (const auto& [name, mode] : layermodes()) {
        const Layering how = layermodebyname(name);
        EXPECT_EQ(how.mode, mode) << name;
        EXPECT_EQ(how.member, nullptr) << name;
        EXPECT_EQ(layermodename(mode), name);
    }
    for (const auto& [name, op] : layeroperators()) {
        EXPECT_EQ(layeroperatorbyname(name), op) << name;
        EXPECT_EQ(layeroperatorname(op), name);
    }
    for (const LayerAlias& a : layeraliases()) {
        bool isop = false;
        for (const auto& o : layeroperators()) isop = isop || o.name == a.target;
        if (isop) {
            EXPECT_EQ(layeroperatorname(layeroperatorbyname(a.alias)), a.target) << a.alias;
            continue;
        }
        const Layering how = layermodebyname(a.alias);
        if (how.member)
            EXPECT_EQ(blendname(how.member), a.target) << a.alias;
        else
            EXPECT_EQ(layermodename(how.mode), a.target) << a.alias;
    }
}

TEST(LayerNames, SpellingsAndPrecedence) {
    struct Case {
        const char* name;
        const char* expected;  // a CSS name, or a catalogue member's full name
    };
    const Case cases[] = {
        {"Soft Light", "soft-light"}, {"COLOR_DODGE", "color-dodge"}, {"multiply", "multiply"},
        {"blendmultiply", "blendmultiply"}, {"colordodge", "blendcolordodge"}, {"add", "blendlineardodge"},
        {"Linear Dodge", "blendlineardodge"}, {"hsl-luminosity", "luminosity"}, {"xyzadd", "blendxyzadd"},
    };
    for (const Case& c : cases) {
        const Layering how = layermodebyname(c.name);
        EXPECT_EQ(how.member ? blendname(how.member) : layermodename(how.mode), c.expected) << c.name;
    }
    EXPECT_EQ(layeroperatorbyname("plus-lighter"), LayerOperator::lighter);
    EXPECT_EQ(layeroperatorbyname("Source Over"), LayerOperator::sourceover);
}

TEST(LayerNames, NearMissesSuggestTheStandardNameFirst) {
    struct Case {
        const char* name;
        const char* first;
    };
    const Case cases[] = {{"sofft-light", "soft-light"}, {"colour-dodg", "color-dodge"}, {"luminocity", "luminosity"},
                          {"hardlite", "hard-light"}};
    for (const Case& c : cases) {
        try {
            layermodebyname(c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const OptionError& e) {
            const std::string m = e.what();
            const std::string want = std::string("did you mean ") + c.first;
            EXPECT_NE(m.find(want), std::string::npos) << m;
        }
    }
    try {
        layeroperatorbyname("sorce-over");
        ADD_FAILURE() << "accepted";
    } catch (const OptionError& e) {
        EXPECT_NE(std::string(e.what()).find("did you mean source-over"), std::string::npos) << e.what();
    }
}

// The documented alias table names every alias of the library's table.
TEST(LayerNames, TheDocumentedAliasTableIsComplete) {
    std::ifstream in(std::string(TESSAVO_SOURCE_DIR) + "/docs/layers.md");
    ASSERT_TRUE(in) << "docs/layers.md";
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const LayerAlias& a : layeraliases()) {
        if (std::string_view(a.alias).find("-reverse") != std::string_view::npos || std::string_view(a.alias).rfind("dst-", 0) == 0 ||
            std::string_view(a.alias).rfind("dest-", 0) == 0)
            continue;  // the destination family is documented by its pattern
        EXPECT_NE(doc.find(std::string(a.alias)), std::string::npos) << a.alias << " is missing from docs/layers.md";
    }
}

TEST(LayerNames, TheCatalogueModelTakesMembersAndTheirAliasesOnly) {
    EXPECT_EQ(catalogueblendbyname("add"), &blendlineardodge);
    EXPECT_EQ(catalogueblendbyname("multiply"), &blendmultiply);
    EXPECT_EQ(catalogueblendbyname("Linear Burn"), &blendlinearburn);
    for (const char* w3c : {"soft-light", "hue", "color-dodge", "Colour Burn"}) {
        try {
            catalogueblendbyname(w3c);
            ADD_FAILURE() << w3c << " was accepted";
        } catch (const OptionError& e) {
            EXPECT_NE(std::string(e.what()).find("layer model"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(catalogueblendbyname("nosuchmode"), OptionError);
}

}  // namespace
