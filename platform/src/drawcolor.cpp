/*
 * Holds the one draw colour the whole program shares, white at the start. Every setter ends in the
 * three-integer one, which clamps each channel to 0 to 255.
 */
#include <platform/drawcolor.h>

#include <algorithm>

namespace platform {

namespace {
int drawr = 255, drawg = 255, drawb = 255;

// 255 x v truncated toward zero and clamped to a channel; NaN gives 0.
int channel(float v) {
    const double scaled = 255.0 * static_cast<double>(v);
    // Negated because NaN fails every comparison; it must not reach the cast.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<int>(scaled);
}
}  // namespace

void setdrawcolor(int r, int g, int b) {
    drawr = std::clamp(r, 0, 255);
    drawg = std::clamp(g, 0, 255);
    drawb = std::clamp(b, 0, 255);
}

void getdrawcolor(int& r, int& g, int& b) {
    r = drawr;
    g = drawg;
    b = drawb;
}

void setdrawcolorf(float r, float g, float b) { setdrawcolor(channel(r), channel(g), channel(b)); }

void setdrawcolor(const std::array<float, 3>& c) { setdrawcolorf(c[0], c[1], c[2]); }

}  // namespace platform
