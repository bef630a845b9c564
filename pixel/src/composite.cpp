#include <pixel/composite.h>

#include "compositecore.h"

namespace pixel {

namespace {
// Constant-initialised, so the selection holds before any initialiser runs.
BlendFunction selectedfunction = blendnormal;
int selectedflags = BLENDALPHA | BLENDRED | BLENDGREEN | BLENDBLUE;
}  // namespace

void setblend(BlendFunction fn, int flags) {
    selectedfunction = fn;
    selectedflags = flags;
}

BlendFunction blendfunction() { return selectedfunction; }

int blendflags() { return selectedflags; }

std::uint32_t compositeargb(std::uint32_t src, std::uint32_t dst, int opacity, int flags) {
    if (flags == -1) flags = selectedflags;
    const int alpha = core::scalealpha(static_cast<int>(src >> 24), opacity);
    if (alpha == 0 || (flags & 15) == 0) return dst;
    return core::mix(src, dst, alpha, flags, selectedfunction);
}

void blendpixel(platform::Pixmap& pixmap, int x, int y, std::uint32_t argb, int opacity) {
    if (!pixmap.inside(x, y)) return;
    pixmap.setargb(x, y, compositeargb(argb, pixmap.getargb(x, y), opacity, -1));
}

}  // namespace pixel
