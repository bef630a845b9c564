// The arithmetic shared by compositeargb and the bulk loops, so both give the same bits.
#pragma once
#include <cstdint>

#include <pixel/composite.h>

namespace pixel::core {

// The source alpha scaled by the opacity: 255 keeps it, below scales it down, above scales
// it up to at most 255 (in 64 bits, so no opacity can overflow); a negative opacity gives 0.
inline int scalealpha(int alpha, int opacity) {
    if (opacity == 255) return alpha;
    if (opacity <= 0) return 0;
    if (opacity < 255) return opacity * alpha / 255;
    std::int64_t a = static_cast<std::int64_t>(opacity) * alpha / 255;
    return a > 255 ? 255 : static_cast<int>(a);
}

// One composite with the alpha already scaled (1..255) and flags already resolved
// (non-zero in their low four bits). `blend` is any callable of the blend-function shape.
template <class Blend>
inline std::uint32_t mix(std::uint32_t src, std::uint32_t dst, int alpha, int flags, Blend&& blend) {
    const int da = static_cast<int>(dst >> 24);
    const int a = (flags & BLENDALPHA) ? 255 - (255 - alpha) * (255 - da) / 255 : da;
    const int dr = static_cast<int>((dst >> 16) & 0xFF), dg = static_cast<int>((dst >> 8) & 0xFF),
              db = static_cast<int>(dst & 0xFF);
    int r = dr, g = dg, b = db;
    if (flags & (BLENDRED | BLENDGREEN | BLENDBLUE)) {
        int br = 0, bg = 0, bb = 0;
        blend(static_cast<int>((src >> 16) & 0xFF), static_cast<int>((src >> 8) & 0xFF),
              static_cast<int>(src & 0xFF), dr, dg, db, br, bg, bb);
        const int keep = 255 - alpha;
        if (flags & BLENDRED) r = (br * alpha + dr * keep) / 255;
        if (flags & BLENDGREEN) g = (bg * alpha + dg * keep) / 255;
        if (flags & BLENDBLUE) b = (bb * alpha + db * keep) / 255;
    }
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

}  // namespace pixel::core
