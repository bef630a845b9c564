// Members that mix two colours component by component in another colour model: both
// colours go into the model, a mixed colour takes each component from the destination
// unless the member's rule says otherwise, and the mix comes back to RGB. HCY, XYZ, Lab,
// YIQ and YUV can leave 0..1 on the way back and are clamped; HSL, HSV and CMYK stay
// inside for components inside their ranges.
#include <pixel/blend.h>
#include <pixel/color.h>

#include <algorithm>

#include "kernels.h"
#include "members.h"

namespace pixel {

namespace {

// Sums, products and means of stored components are formed in double and stored as float.
inline float f(double v) { return static_cast<float>(v); }

template <auto To, auto Back, bool Clamp, class Mix>
inline void mixin(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b, Mix mix) {
    const auto s = To(colorfromints(sr, sg, sb));
    const auto d = To(colorfromints(dr, dg, db));
    auto m = d;
    mix(s, d, m);
    Color out = Back(m);
    if constexpr (Clamp) clampcolor(out);
    r = truncint(255.0 * out[0]);
    g = truncint(255.0 * out[1]);
    b = truncint(255.0 * out[2]);
}

}  // namespace

#define S(k) s[k]
#define D(k) d[k]
#define M(k) m[k]
#define HSL rgbtohsl, hsltorgb, false
#define HSV rgbtohsv, hsvtorgb, false
#define HCY rgbtohcy, hcytorgb, true
#define CMYK rgbtocmyk, cmyktorgb, false
#define XYZ rgbtoxyz, xyztorgb, true
#define LAB static_cast<Color (*)(const Color&)>(rgbtolab), static_cast<Color (*)(const Color&)>(labtorgb), true
#define YIQ rgbtoyiq, yiqtorgb, true
#define YUV rgbtoyuv, yuvtorgb, true
// Qualified definitions: a member in the table that <pixel/blend.h> does not declare stops
// the build here.
#define PIXEL_COMPONENT(name, model, rule) PIXEL_COMPONENT_IN(name, model, rule)
#define PIXEL_COMPONENT_IN(name, to, back, clamp, rule)                                                    \
    void pixel::name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {           \
        mixin<to, back, clamp>(sr, sg, sb, dr, dg, db, r, g, b,                                           \
                               [](const auto& s, const auto& d, auto& m) { (void)s, (void)d; rule; }); \
    }
// The base member's result as the destination of a per-channel formula with the source.
#define PIXEL_COMPONENT_THEN(name, base, channel)                                               \
    void pixel::name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) { \
        int br = 0, bg = 0, bb = 0;                                                             \
        base(sr, sg, sb, dr, dg, db, br, bg, bb);                                               \
        kernel::channel(sr, sg, sb, br, bg, bb, r, g, b);                                       \
    }
#define PIXEL_NOT_COMPONENT(...)

}  // namespace pixel

PIXEL_BLEND_MEMBERS(PIXEL_NOT_COMPONENT, PIXEL_NOT_COMPONENT, PIXEL_COMPONENT, PIXEL_COMPONENT_THEN)
