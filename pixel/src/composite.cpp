#include <pixel/composite.h>

#include "compositecore.h"

namespace pixel {

namespace {
// Constant-initialised, so the selection holds before any initialiser runs.
BlendFunction selectedfunction = blendnormal;
int selectedflags = BLENDALL;
}  // namespace

void setblend(BlendFunction fn, int flags) {
    selectedfunction = fn;
    selectedflags = flags;
}

BlendFunction blendfunction() { return selectedfunction; }

int blendflags() { return selectedflags; }

Blend selectedblend() { return Blend{selectedfunction, selectedflags}; }

std::uint32_t compositeargb(std::uint32_t src, std::uint32_t dst, int opacity, const Blend& blend) {
    const int alpha = core::scalealpha(static_cast<int>(src >> 24), opacity);
    if (alpha == 0 || (blend.flags & 15) == 0) return dst;
    return core::mix(src, dst, alpha, blend.flags, blend.function ? blend.function : blendnormal);
}

std::uint32_t compositeargb(std::uint32_t src, std::uint32_t dst, int opacity, int flags) {
    return compositeargb(src, dst, opacity, Blend{selectedfunction, flags == -1 ? selectedflags : flags});
}

void blendpixel(platform::Pixmap& pixmap, int x, int y, std::uint32_t argb, int opacity, const Blend& blend) {
    if (!pixmap.inside(x, y)) return;
    pixmap.setargb(x, y, compositeargb(argb, pixmap.getargb(x, y), opacity, blend));
}

void blendpixel(platform::Pixmap& pixmap, int x, int y, std::uint32_t argb, int opacity) {
    blendpixel(pixmap, x, y, argb, opacity, selectedblend());
}

}  // namespace pixel
