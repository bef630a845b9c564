// The bulk path: one dispatch per call. Every catalogue member has its own row functions
// (bulkrows.h, generated from the member table) for 32-bit pixmaps; other formats go through the pixmap's ARGB access, and
// a function that is not in the catalogue runs through a loop that calls it per pixel, so
// the result is that of blendpixel in every case.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pixel/composite.h>
#include <pixel/simd.h>

#include "bulkrows.h"
#include "compositecore.h"

namespace pixel {

namespace {

using platform::PixelFormat;
using platform::Pixmap;

struct Region {
    int dx, dy, sx, sy, w, h;
};

// What the loops composite on: a pixmap, or 32-bit rows in memory the caller owns (then
// `pixmap` is null). Pixels of other formats are reached through the pixmap's ARGB access.
struct Surface {
    std::uint8_t* data;
    std::ptrdiff_t pitch;
    int width, height;
    PixelFormat format;
    Pixmap* pixmap;
    std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * pitch; }
};

Surface surface(Pixmap& p) { return {p.data(), p.pitch(), p.width(), p.height(), p.format(), &p}; }
Surface surface(const Pixmap& p) { return surface(const_cast<Pixmap&>(p)); }  // only read through

// ARGB <-> the little-endian word of an R,G,B,A pixel: red and blue trade places.
inline std::uint32_t swaprb(std::uint32_t v) {
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

template <bool SrcRgba, bool DstRgba, class Blend>
void directloop(const Surface& dst, const Surface& src, const Region& rg, int opacity, int flags, Blend& blend) {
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
void runloop(const Surface& dst, const Surface& src, const Region& rg, int opacity, int flags, Blend& blend) {
    const bool direct = std::endian::native == std::endian::little;
    const PixelFormat sf = src.format, df = dst.format;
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
            const std::uint32_t sp = src.pixmap->getargb(rg.sx + i, rg.sy + j);
            const int alpha = core::scalealpha(static_cast<int>(sp >> 24), opacity);
            if (alpha == 0) continue;
            const int x = rg.dx + i, y = rg.dy + j;
            dst.pixmap->setargb(x, y, core::mix(sp, dst.pixmap->getargb(x, y), alpha, flags, blend));
        }
}

// --- the row path for catalogue members on 32-bit pixmaps ---
// Every member has a row function per instruction set (bulkrows.h), chosen once per call.

bool is32(PixelFormat f) { return f == PixelFormat::RGBA32 || f == PixelFormat::BGRA32; }

using Loop = void (*)(const Surface&, const Surface&, const Region&, int, int, BlendFunction);

// Every member's rows for each instruction set, by catalogue number. The sets' tables list
// their members in catalogue order (checked when they compile), so each entry lands in the
// member's own slot; a set this build or processor lacks takes the rows of the one below.
using RowTable = std::array<std::array<bulk::Row, members::count>, 3>;

const RowTable& rowtable() {
    static const RowTable table = [] {
        RowTable t{};
        for (int level = 0; level < 3; ++level) {
            const bulk::RowSets sets = bulk::rowsets(static_cast<VectorLevel>(level));
            for (const auto& set : {sets.channel, sets.model})
                for (const bulk::RowEntry& e : set) t[static_cast<std::size_t>(level)][static_cast<std::size_t>(e.member)] = e.row;
            if (level > 0)
                for (std::size_t m = 0; m < members::count; ++m)
                    if (!t[static_cast<std::size_t>(level)][m]) t[static_cast<std::size_t>(level)][m] = t[static_cast<std::size_t>(level) - 1][m];
        }
        return t;
    }();
    return table;
}

// Callers often composite many small pixmaps with one function (text draws a glyph cell at
// a time), so the last answer of the thread is kept. -1: not a catalogue member.
int findmember(BlendFunction fn) {
    thread_local BlendFunction lastfunction = nullptr;
    thread_local int lastmember = -1;
    if (fn == lastfunction) return lastmember;
    lastfunction = fn;
    lastmember = members::numberof(fn);
    return lastmember;
}

// A loop calling the function through its pointer.
void genericloop(const Surface& dst, const Surface& src, const Region& rg, int opacity, int flags, BlendFunction fn) {
    runloop(dst, src, rg, opacity, flags, fn);
}

// The loop of a catalogue member: its rows for the chosen instruction set on 32-bit
// pixmaps, the per-pixel loop otherwise. An opacity above 255 changes nothing but the
// effective alpha, which depends on the source alpha alone: the source rows are copied
// with their alphas scaled, and the rows composite the copy at opacity 255.
// (Unused where PIXEL_NO_ROWS leaves only the per-pixel loop.)
[[maybe_unused]] void rowloop(const Surface& dst, const Surface& src, const Region& rg, int opacity, int flags, BlendFunction fn) {
    const int member = findmember(fn);
    if (member < 0 || std::endian::native != std::endian::little || !is32(src.format) || !is32(dst.format)) {
        runloop(dst, src, rg, opacity, flags, fn);
        return;
    }
    const bool srgba = src.format == PixelFormat::RGBA32, drgba = dst.format == PixelFormat::RGBA32;
    const bulk::Row row = bulk::rowfor(member, vectorlevel());
    if (opacity <= 255) {
        for (int j = 0; j < rg.h; ++j)
            row(src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4, srgba,
                dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4, drgba, rg.w, opacity, flags);
        return;
    }
    std::array<std::uint8_t, 256> scaled;
    for (int a = 0; a < 256; ++a) scaled[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(core::scalealpha(a, opacity));
    constexpr int kChunk = 1024;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(std::min(rg.w, kChunk)) * 4);
    for (int j = 0; j < rg.h; ++j) {
        const std::uint8_t* s = src.row(rg.sy + j) + static_cast<std::size_t>(rg.sx) * 4;
        std::uint8_t* d = dst.row(rg.dy + j) + static_cast<std::size_t>(rg.dx) * 4;
        for (int start = 0; start < rg.w; start += kChunk) {
            const int m = std::min(kChunk, rg.w - start);
            std::memcpy(copy.data(), s + static_cast<std::size_t>(start) * 4, static_cast<std::size_t>(m) * 4);
            for (int i = 0; i < m; ++i) copy[4 * static_cast<std::size_t>(i) + 3] = scaled[copy[4 * static_cast<std::size_t>(i) + 3]];
            row(copy.data(), srgba, d + static_cast<std::size_t>(start) * 4, drgba, m, 255, flags);
        }
    }
}

#if defined(PIXEL_NO_ROWS)
Loop findloop(BlendFunction) { return &genericloop; }
#else
Loop findloop(BlendFunction fn) { return findmember(fn) >= 0 ? &rowloop : &genericloop; }
#endif

}  // namespace

bulk::RowSets bulk::rowsets(VectorLevel level) {
#if defined(PIXEL_NO_ROWS)
    // Built without row functions: every member runs the per-pixel loop.
    (void)level;
    return {};
#else
    const VectorLevel best = supportedvector();
    if (level == VectorLevel::baseline) return {baseline::channelrows(), baseline::modelrows()};
#ifdef PIXEL_X86_VARIANTS
    // The wider sets' functions are compiled for their instruction sets, so they are not
    // even asked for their rows on a processor without them.
    if (level == VectorLevel::avx2 && best != VectorLevel::baseline) return {avx2::channelrows(), avx2::modelrows()};
    if (level == VectorLevel::avx512 && best == VectorLevel::avx512) return {avx512::channelrows(), avx512::modelrows()};
#else
    (void)best;
#endif
    return {};
#endif
}

bulk::Row bulk::rowfor(int member, VectorLevel level) {
    if (member < 0 || member >= members::count) return nullptr;
    return rowtable()[static_cast<std::size_t>(level)][static_cast<std::size_t>(member)];
}

namespace {

// The part of src that lands inside dst with src's top-left at (x, y); false when none.
// Clipped in 64 bits so that positions near the int limits cannot overflow.
bool clip(const Surface& dst, int x, int y, const Surface& src, Region& rg) {
    const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(dst.width, static_cast<std::int64_t>(x) + src.width);
    const std::int64_t y1 = std::min<std::int64_t>(dst.height, static_cast<std::int64_t>(y) + src.height);
    if (x0 >= x1 || y0 >= y1) return false;
    rg = Region{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 - x), static_cast<int>(y0 - y),
                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    return true;
}

// Rows j0..j1 (exclusive) of a region (unused where the web build has no threads).
[[maybe_unused]] Region band(const Region& rg, int j0, int j1) { return Region{rg.dx, rg.dy + j0, rg.sx, rg.sy + j0, rg.w, j1 - j0}; }

// The most threads a call uses, and, when the count is chosen automatically, the fewest
// pixels worth a thread of their own.
constexpr unsigned kMaxThreads = 64;
constexpr std::int64_t kPixelsPerThread = 65536;
// The fewest rows handed to a thread at a time: about this many pixels.
[[maybe_unused]] constexpr std::int64_t kPixelsPerRun = 16384;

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

namespace {

// The composite of every form: src's top-left at (x, y) on dst, clipped, on up to `threads`
// threads (0: chosen by size). src must not share memory with dst.
void compositesurfaces(const Surface& dst, int x, int y, const Surface& src, int opacity, const Blend& blend,
                       unsigned threads) {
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
#ifdef __EMSCRIPTEN__
    threads = 1;  // a web page without shared memory has one thread
#endif
    if (threads <= 1) {
        loop(dst, src, rg, opacity, flags, fn);
        return;
    }
#ifndef __EMSCRIPTEN__
    // Rows are handed out from a shared counter in runs that shrink as the rows run out: each
    // takes a share of what is left (long contiguous runs first, which keep the hardware
    // prefetch streaming; short runs of rows interleaved between the threads held the
    // per-channel members well below the memory limit), down to a short run at the end, so a
    // thread whose core is busier (the other hyperthread, another process) takes fewer rows
    // than one split in equal bands would give it. Each row is computed exactly as the
    // single-threaded loop computes it, whichever thread takes it.
    const int least = static_cast<int>(std::clamp<std::int64_t>(kPixelsPerRun / rg.w, 1, rg.h));
    const int parts = 2 * static_cast<int>(threads);
    std::atomic<int> next{0};
    auto work = [&] {
        int j = next.load(std::memory_order_relaxed);
        while (j < rg.h) {
            const int run = std::max(least, (rg.h - j) / parts);
            if (!next.compare_exchange_weak(j, j + run, std::memory_order_relaxed)) continue;  // j reloaded
            loop(dst, src, band(rg, j, std::min(rg.h, j + run)), opacity, flags, fn);
            j = next.load(std::memory_order_relaxed);
        }
    };
    std::vector<std::jthread> workers;  // joined before next and work go
    workers.reserve(threads - 1);
    for (unsigned k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those running take the rows
        }
    }
    work();
#endif
}

// True when the bytes of the two surfaces' rows may overlap.
bool overlap(const Surface& a, const Surface& b) {
    auto span = [](const Surface& s) {
        const std::ptrdiff_t rows = s.height > 0 ? (s.height - 1) * s.pitch : 0;
        const std::uint8_t* lo = s.data + std::min<std::ptrdiff_t>(0, rows);
        const std::uint8_t* hi = s.data + std::max<std::ptrdiff_t>(0, rows) + static_cast<std::ptrdiff_t>(s.width) * 4;
        return std::pair{reinterpret_cast<std::uintptr_t>(lo), reinterpret_cast<std::uintptr_t>(hi)};
    };
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    const auto [alo, ahi] = span(a);
    const auto [blo, bhi] = span(b);
    return alo < bhi && blo < ahi;
}

Surface surface(const PixelRows& r) {
    return {r.data, r.pitch, r.width, r.height, r.rgba ? PixelFormat::RGBA32 : PixelFormat::BGRA32, nullptr};
}

}  // namespace

void blendpixmapparallel(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity,
                         const Blend& blend, unsigned threads) {
    if (&src == &dst) {
        const platform::Pixmap before = src;  // read the source as it was before the call
        compositesurfaces(surface(dst), x, y, surface(before), opacity, blend, threads);
        return;
    }
    compositesurfaces(surface(dst), x, y, surface(src), opacity, blend, threads);
}

void blendrows(const PixelRows& dst, int x, int y, const PixelRows& src, int opacity, const Blend& blend,
               unsigned threads) {
    auto bad = [](const PixelRows& r) {
        return r.width < 0 || r.height < 0 || (r.width > 0 && r.height > 0 && !r.data) ||
               (r.height > 1 && r.pitch < static_cast<std::ptrdiff_t>(r.width) * 4);
    };
    if (bad(dst) || bad(src)) throw std::invalid_argument("blendrows: a negative size, a pitch shorter than a row or no pixels");
    if constexpr (std::endian::native != std::endian::little)
        throw std::invalid_argument("blendrows: 32-bit rows are composited on little-endian machines only");
    const Surface d = surface(dst), s = surface(src);
    if (overlap(d, s)) {
        // Read the source as it was before the call: a packed copy of its rows.
        const std::size_t rowbytes = static_cast<std::size_t>(src.width) * 4;
        std::vector<std::uint8_t> copy(rowbytes * static_cast<std::size_t>(src.height));
        for (int j = 0; j < src.height; ++j) std::memcpy(copy.data() + rowbytes * j, s.row(j), rowbytes);
        Surface c = s;
        c.data = copy.data();
        c.pitch = static_cast<std::ptrdiff_t>(rowbytes);
        compositesurfaces(d, x, y, c, opacity, blend, threads);
        return;
    }
    compositesurfaces(d, x, y, s, opacity, blend, threads);
}

}  // namespace pixel
