// The bulk path: one dispatch per call. Every catalogue member gets its own loop with the
// member inlined; a function that is not in the catalogue runs through a loop that calls
// it per pixel. 32-bit pixmaps are read and written directly, other formats through the
// pixmap's ARGB access, so the result is that of blendpixel in every case.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include <pixel/blend.h>
#include <pixel/composite.h>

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

using Loop = void (*)(Pixmap&, const Pixmap&, const Region&, int, int, BlendFunction);

// A loop with the kernel K inlined.
template <auto K>
void kernelloop(Pixmap& dst, const Pixmap& src, const Region& rg, int opacity, int flags, BlendFunction) {
    auto blend = [](int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {
        K(sr, sg, sb, dr, dg, db, r, g, b);
    };
    runloop(dst, src, rg, opacity, flags, blend);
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

void blendpixmap(platform::Pixmap& dst, int x, int y, const platform::Pixmap& src, int opacity) {
    const int flags = blendflags();
    if ((flags & 15) == 0 || opacity <= 0) return;
    // Clip in 64 bits so that positions near the int limits cannot overflow.
    const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(dst.width(), static_cast<std::int64_t>(x) + src.width());
    const std::int64_t y1 = std::min<std::int64_t>(dst.height(), static_cast<std::int64_t>(y) + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    const Region rg{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 - x), static_cast<int>(y0 - y),
                    static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    const BlendFunction fn = blendfunction();
    findloop(fn)(dst, src, rg, opacity, flags, fn);
}

}  // namespace pixel
