// The bulk path: one dispatch per call. Every catalogue member gets its own loop with the
// member inlined; a function that is not in the catalogue runs through a loop that calls
// it per pixel. 32-bit pixmaps are read and written directly, other formats through the
// pixmap's ARGB access, so the result is that of blendpixel in every case.
#include <algorithm>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <array>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pixel/blend.h>
#include <pixel/composite.h>
#include <pixel/vector.h>

#include "colormath.h"
#include "componentrules.h"
#include "compositecore.h"
#include "kernels.h"

namespace pixel {

namespace {

using platform::PixelFormat;
using platform::Pixmap;

struct Region {
    int dx, dy, sx, sy, w, h;
};

// ARGB <-> the little-endian word of an R,G,B,A pixel: red and blue trade places.
inline std::uint32_t swaprb(std::uint32_t v) {
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

template <bool SrcRgba, bool DstRgba, class Blend>
void directloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, Blend& blend) {
    for (int j = 0; j < rg.h; ++j) {
        const std::uint8_t* s = src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4;
        std::uint8_t* d = dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4;
        for (int i = 0; i < rg.w; ++i) {
            std::uint32_t sp, dp;
            std::memcpy(&sp, s + 4 * i, 4);
            if constexpr (SrcRgba) sp = swaprb(sp);
            const int alpha = core::scalealpha(static_cast<int>(sp >> 24), opacity);
            if (alpha == 0) continue;
            std::memcpy(&dp, d + 4 * i, 4);
            if constexpr (DstRgba) dp = swaprb(dp);
            std::uint32_t out = core::mix(sp, dp, alpha, flags, blend);
            if constexpr (DstRgba) out = swaprb(out);
            std::memcpy(d + 4 * i, &out, 4);
        }
    }
}

template <class Blend>
void runloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, Blend& blend) {
    const bool direct = std::endian::native == std::endian::little;
    const PixelFormat sf = src.format(), df = dst.format();
    const bool s32 = sf == PixelFormat::RGBA32 || sf == PixelFormat::BGRA32;
    const bool d32 = df == PixelFormat::RGBA32 || df == PixelFormat::BGRA32;
    if (direct && s32 && d32) {
        const bool srgba = sf == PixelFormat::RGBA32, drgba = df == PixelFormat::RGBA32;
        if (srgba && drgba) directloop<true, true>(dst, src, rg, opacity, flags, blend);
        else if (srgba) directloop<true, false>(dst, src, rg, opacity, flags, blend);
        else if (drgba) directloop<false, true>(dst, src, rg, opacity, flags, blend);
        else directloop<false, false>(dst, src, rg, opacity, flags, blend);
        return;
    }
    for (int j = 0; j < rg.h; ++j)
        for (int i = 0; i < rg.w; ++i) {
            const std::uint32_t sp = src.getargb(rg.sx + i, rg.sy + j);
            const int alpha = core::scalealpha(static_cast<int>(sp >> 24), opacity);
            if (alpha == 0) continue;
            const int x = rg.dx + i, y = rg.dy + j;
            dst.setargb(x, y, core::mix(sp, dst.getargb(x, y), alpha, flags, blend));
        }
}

// --- the vector path for catalogue kernels on 32-bit pixmaps ---
// The block loops are compiled twice: for the baseline instruction set, and (with GCC on
// x86) for AVX2, chosen once at run time. Both are built from the same source, so they
// compute the same bits.

// Whether K is the normal kernel, whose blended colour is the source itself (matched as a
// template argument: comparing function addresses is not a constant expression everywhere).
template <auto K>
inline constexpr bool isnormalkernel = false;
template <>
inline constexpr bool isnormalkernel<&kernel::blendnormal> = true;

// One pixel of the mix, as compositeargb computes it with all flags: `b` holds the blended
// colour and the source alpha, `d` the destination; both R,G,B,A.
inline void overpixel(const std::uint8_t* b, std::uint8_t* d) {
    const int alpha = b[3], keep = 255 - alpha;
    d[0] = static_cast<std::uint8_t>((b[0] * alpha + d[0] * keep) / 255);
    d[1] = static_cast<std::uint8_t>((b[1] * alpha + d[1] * keep) / 255);
    d[2] = static_cast<std::uint8_t>((b[2] * alpha + d[2] * keep) / 255);
    d[3] = static_cast<std::uint8_t>(255 - keep * (255 - d[3]) / 255);
}

#if defined(__SSE2__)
// The mix on four pixels held as 16-bit lanes (R, G, B, A per pixel), in SSE2: colour
// lanes get (b x alpha + d x keep) / 255, alpha lanes 255 - keep x (255 - dA) / 255. Every
// product and sum is below 65536, and x / 255 is mulhi(x, 0x8081) >> 7 for all 16-bit x.
inline __m128i overlanes(__m128i b, __m128i d) {
    const __m128i full = _mm_set1_epi16(255);
    const __m128i alphalane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xFF), 0xFF);
    const __m128i keep = _mm_sub_epi16(full, alpha);
    const __m128i colour = _mm_add_epi16(_mm_mullo_epi16(b, alpha), _mm_mullo_epi16(d, keep));
    const __m128i cover = _mm_mullo_epi16(keep, _mm_sub_epi16(full, d));
    const __m128i x = _mm_or_si128(_mm_and_si128(alphalane, cover), _mm_andnot_si128(alphalane, colour));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
    return _mm_or_si128(_mm_and_si128(alphalane, _mm_sub_epi16(full, q)), _mm_andnot_si128(alphalane, q));
}
#endif

namespace baseline {

#if defined(__SSE2__)
void overrow(const std::uint8_t* b, std::uint8_t* d, int n) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        const __m128i lo = overlanes(_mm_unpacklo_epi8(bv, zero), _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = overlanes(_mm_unpackhi_epi8(bv, zero), _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) overpixel(b + 4 * i, d + 4 * i);
}
#else
void overrow(const std::uint8_t* b, std::uint8_t* d, int n) {
    for (int i = 0; i < n; ++i) overpixel(b + 4 * i, d + 4 * i);
}
#endif

#include "blockloops.h"
#include "modelbulk.h"
}  // namespace baseline

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PIXEL_HAVE_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {

// overlanes on eight pixels at once.
inline __m256i overlanes(__m256i b, __m256i d) {
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i alphalane = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(b, 0xFF), 0xFF);
    const __m256i keep = _mm256_sub_epi16(full, alpha);
    const __m256i colour = _mm256_add_epi16(_mm256_mullo_epi16(b, alpha), _mm256_mullo_epi16(d, keep));
    const __m256i cover = _mm256_mullo_epi16(keep, _mm256_sub_epi16(full, d));
    const __m256i x = _mm256_blendv_epi8(colour, cover, alphalane);
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
    return _mm256_blendv_epi8(q, _mm256_sub_epi16(full, q), alphalane);
}

void overrow(const std::uint8_t* b, std::uint8_t* d, int n) {
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
        const __m256i lo = overlanes(_mm256_unpacklo_epi8(bv, zero), _mm256_unpacklo_epi8(dv, zero));
        const __m256i hi = overlanes(_mm256_unpackhi_epi8(bv, zero), _mm256_unpackhi_epi8(dv, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) overpixel(b + 4 * i, d + 4 * i);
}

#include "blockloops.h"
#include "modelbulk.h"
}  // namespace avx2
#pragma GCC pop_options
#endif


bool is32(PixelFormat f) { return f == PixelFormat::RGBA32 || f == PixelFormat::BGRA32; }

using Loop = void (*)(Pixmap&, const Pixmap&, const Region&, int, int, BlendFunction);

// Per-channel members whose formula (real arithmetic, divisions, compositions) costs more
// than three table lookups go through a table of their results, made from the kernel
// itself on first use (so the bits are the kernel's).
template <auto K>
inline constexpr bool tabled = false;
#define PIXEL_TABLED(name) \
    template <>            \
    inline constexpr bool tabled<&kernel::name> = true;
PIXEL_TABLED(blendexclusion) PIXEL_TABLED(blendsoftlight) PIXEL_TABLED(blendcolordodge) PIXEL_TABLED(blendcolorburn)
PIXEL_TABLED(blendsourcemean) PIXEL_TABLED(blenddestmean) PIXEL_TABLED(blendglow) PIXEL_TABLED(blendreflect)
PIXEL_TABLED(blendheat) PIXEL_TABLED(blendfreeze) PIXEL_TABLED(blendnegationproduct) PIXEL_TABLED(blendpinlight)
PIXEL_TABLED(blendvividlight) PIXEL_TABLED(blendhardmix) PIXEL_TABLED(blendcubicmultiply) PIXEL_TABLED(blendlinearlight)
PIXEL_TABLED(blendpower) PIXEL_TABLED(blendlogarithm) PIXEL_TABLED(blendselfweighted) PIXEL_TABLED(blendmeanproduct)
PIXEL_TABLED(blendsquareburn) PIXEL_TABLED(blenddoublemultiply) PIXEL_TABLED(blendinversecurve) PIXEL_TABLED(blendcurve)
PIXEL_TABLED(blenddoublecurve) PIXEL_TABLED(blendhardlightmax) PIXEL_TABLED(blendsoftscreen) PIXEL_TABLED(blendmultiplyadd)
PIXEL_TABLED(blendoverlaysoft) PIXEL_TABLED(blendmodulo) PIXEL_TABLED(blendsine) PIXEL_TABLED(blendcosine)
PIXEL_TABLED(blendtangent) PIXEL_TABLED(blendtangentsoft) PIXEL_TABLED(blendtangenthard) PIXEL_TABLED(blendposterize)
#undef PIXEL_TABLED

// The table of a per-channel kernel: entry s << 8 | d is its red result for source red s
// and destination red d (the other channels play no part in these members). Made once,
// safely from any thread.
template <auto K>
const std::uint8_t* channeltable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536);
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                int r = 0, g = 0, b = 0;
                K(s, 0, 0, d, 0, 0, r, g, b);
                t[static_cast<std::size_t>(s << 8 | d)] = static_cast<std::uint8_t>(r);
            }
        return t;
    }();
    return table.data();
}

// A loop with the kernel K inlined (or its table): blocks on 32-bit pixmaps at opacities up
// to 255, the per-pixel loop otherwise.
template <auto K>
void kernelloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, BlendFunction) {
    if (std::endian::native == std::endian::little && is32(src.format()) && is32(dst.format()) && opacity <= 255) {
        const bool srgba = src.format() == PixelFormat::RGBA32, drgba = dst.format() == PixelFormat::RGBA32;
        if constexpr (tabled<K>) {
            const std::uint8_t* table = channeltable<K>();
            for (int j = 0; j < rg.h; ++j) {
                const std::uint8_t* s = src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4;
                std::uint8_t* d = dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4;
#ifdef PIXEL_HAVE_AVX2
                if (vectorlevel() != VectorLevel::baseline) {
                    avx2::blendrowtable(table, s, srgba, d, drgba, rg.w, opacity, flags);
                    continue;
                }
#endif
                baseline::blendrowtable(table, s, srgba, d, drgba, rg.w, opacity, flags);
            }
            return;
        }
        for (int j = 0; j < rg.h; ++j) {
            const std::uint8_t* s = src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4;
            std::uint8_t* d = dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4;
#ifdef PIXEL_HAVE_AVX2
            if (vectorlevel() != VectorLevel::baseline) {
                avx2::blendrow<K>(s, srgba, d, drgba, rg.w, opacity, flags);
                continue;
            }
#endif
            baseline::blendrow<K>(s, srgba, d, drgba, rg.w, opacity, flags);
        }
        return;
    }
    auto blend = [](int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {
        K(sr, sg, sb, dr, dg, db, r, g, b);
    };
    runloop(dst, src, rg, opacity, flags, blend);
}

using Row = void (*)(const std::uint8_t*, bool, std::uint8_t*, bool, int, int, int);

// A loop for a colour-model member: its block rows (one per instruction set) on 32-bit
// pixmaps at opacities up to 255, the per-pixel loop with the member otherwise.
template <Row Base, Row Avx2>
void modelloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, BlendFunction fn) {
    if (std::endian::native == std::endian::little && is32(src.format()) && is32(dst.format()) && opacity <= 255) {
        const bool srgba = src.format() == PixelFormat::RGBA32, drgba = dst.format() == PixelFormat::RGBA32;
        Row row = Base;
#ifdef PIXEL_HAVE_AVX2
        if (vectorlevel() != VectorLevel::baseline) row = Avx2;
#else
        (void)Avx2;
#endif
        for (int j = 0; j < rg.h; ++j)
            row(src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4, srgba,
                dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4, drgba, rg.w, opacity, flags);
        return;
    }
    runloop(dst, src, rg, opacity, flags, fn);
}

// A loop calling the function through its pointer.
void genericloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, BlendFunction fn) {
    runloop(dst, src, rg, opacity, flags, fn);
}

struct Entry {
    BlendFunction function;
    Loop loop;
};

const std::vector<Entry>& looptable() {
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
#define PIXEL_LOOP_ENTRY(name) t.push_back({&name, &kernelloop<&kernel::name>});
        PIXEL_INLINE_KERNELS(PIXEL_LOOP_ENTRY)
#undef PIXEL_LOOP_ENTRY
#ifdef PIXEL_HAVE_AVX2
#define PIXEL_MODEL_ROWS(name) &baseline::models::blendrow<baseline::models::rule_##name, &pixel::name>, \
                               &avx2::models::blendrow<avx2::models::rule_##name, &pixel::name>
#else
#define PIXEL_MODEL_ROWS(name) &baseline::models::blendrow<baseline::models::rule_##name, &pixel::name>, \
                               &baseline::models::blendrow<baseline::models::rule_##name, &pixel::name>
#endif
#define PIXEL_MODEL_ENTRY(name, model, rule) t.push_back({&name, &modelloop<PIXEL_MODEL_ROWS(name)>});
        PIXEL_COMPONENT_MEMBERS(PIXEL_MODEL_ENTRY)
        PIXEL_MODEL_ENTRY(blendyiqqmultiply, YIQ, )
#undef PIXEL_MODEL_ENTRY
#undef PIXEL_MODEL_ROWS
        std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) {
            return std::less<>()(reinterpret_cast<void*>(a.function), reinterpret_cast<void*>(b.function));
        });
        return t;
    }();
    return table;
}

Loop findloop(BlendFunction fn) {
    const auto& t = looptable();
    auto it = std::lower_bound(t.begin(), t.end(), fn, [](const Entry& e, BlendFunction f) {
        return std::less<>()(reinterpret_cast<void*>(e.function), reinterpret_cast<void*>(f));
    });
    return it != t.end() && it->function == fn ? it->loop : &genericloop;
}

}  // namespace

namespace {

// The part of src that lands inside dst with src's top-left at (x, y); false when none.
// Clipped in 64 bits so that positions near the int limits cannot overflow.
bool clip(const Pixmap& dst, int x, int y, const Pixmap& src, Region& rg) {
    const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(dst.width(), static_cast<std::int64_t>(x) + src.width());
    const std::int64_t y1 = std::min<std::int64_t>(dst.height(), static_cast<std::int64_t>(y) + src.height());
    if (x0 >= x1 || y0 >= y1) return false;
    rg = Region{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 - x), static_cast<int>(y0 - y),
                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    return true;
}

// Rows j0..j1 (exclusive) of a region.
Region band(const Region& rg, int j0, int j1) { return Region{rg.dx, rg.dy + j0, rg.sx, rg.sy + j0, rg.w, j1 - j0}; }

// The most threads a call uses, and, when the count is chosen automatically, the fewest
// pixels worth a thread of their own.
constexpr unsigned kMaxThreads = 64;
constexpr std::int64_t kPixelsPerThread = 65536;

}  // namespace

void blendpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity) {
    blendpixmapparallel(dst, x, y, src, opacity, selectedblend(), 1);
}

void blendpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity, const Blend& blend) {
    blendpixmapparallel(dst, x, y, src, opacity, blend, 1);
}

void blendpixmapparallel(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity,
                         unsigned threads) {
    blendpixmapparallel(dst, x, y, src, opacity, selectedblend(), threads);
}

void blendpixmapparallel(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity,
                         const Blend& blend, unsigned threads) {
    if (&src == &dst) {
        const platform::Pixmap before = src;  // read the source as it was before the call
        blendpixmapparallel(dst, x, y, before, opacity, blend, threads);
        return;
    }
    const int flags = blend.flags;
    if ((flags & 15) == 0 || opacity <= 0) return;
    Region rg;
    if (!clip(dst, x, y, src, rg)) return;
    const BlendFunction fn = blend.function ? blend.function : blendnormal;
    const Loop loop = findloop(fn);
    if (threads == 0) {
        const std::int64_t pixels = static_cast<std::int64_t>(rg.w) * rg.h;
        threads = static_cast<unsigned>(std::clamp<std::int64_t>(pixels / kPixelsPerThread, 1,
                                                                 std::max(1u, std::thread::hardware_concurrency())));
    }
    threads = std::min({threads, kMaxThreads, static_cast<unsigned>(rg.h)});
    if (threads <= 1) {
        loop(dst, src, rg, opacity, flags, fn);
        return;
    }
    // Band k holds rows h k / threads up to h (k + 1) / threads; the calling thread takes the
    // first. Each row is computed exactly as the single-threaded loop computes it.
    auto rowof = [&](unsigned k) { return static_cast<int>(static_cast<std::int64_t>(rg.h) * k / threads); };
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (unsigned k = 1; k < threads; ++k) {
        const Region part = band(rg, rowof(k), rowof(k + 1));
        try {
            workers.emplace_back([&dst, &src, part, opacity, flags, fn, loop] { loop(dst, src, part, opacity, flags, fn); });
        } catch (const std::system_error&) {
            loop(dst, src, part, opacity, flags, fn);  // no thread to be had: do the band here
        }
    }
    loop(dst, src, band(rg, 0, rowof(1)), opacity, flags, fn);
}

}  // namespace pixel
