// Members that mix two colours component by component in another colour model: both
// colours go into the model, a mixed colour takes each component from the destination
// unless the member's rule says otherwise, and the mix comes back to RGB. HCY, XYZ, Lab,
// YIQ and YUV can leave 0..1 on the way back and are clamped; HSL, HSV and CMYK stay
// inside for components inside their ranges.
#include <pixel/blend.h>
#include <pixel/color.h>

#include <algorithm>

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

#define PIXEL_COMPONENT(name, model, rule) PIXEL_COMPONENT_IN(name, model, rule)
#define PIXEL_COMPONENT_IN(name, to, back, clamp, rule)                                                    \
    void name(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {                  \
        mixin<to, back, clamp>(sr, sg, sb, dr, dg, db, r, g, b,                                           \
                               [](const auto& s, const auto& d, auto& m) { (void)s, (void)d; rule; }); \
    }
#define HSL rgbtohsl, hsltorgb, false
#define HSV rgbtohsv, hsvtorgb, false
#define HCY rgbtohcy, hcytorgb, true
#define CMYK rgbtocmyk, cmyktorgb, false
#define XYZ rgbtoxyz, xyztorgb, true
#define LAB static_cast<Color (*)(const Color&)>(rgbtolab), static_cast<Color (*)(const Color&)>(labtorgb), true
#define YIQ rgbtoyiq, yiqtorgb, true
#define YUV rgbtoyuv, yuvtorgb, true

PIXEL_COMPONENT(blendhslhue, HSL, m[0] = s[0])
PIXEL_COMPONENT(blendhslsaturation, HSL, m[1] = s[1])
PIXEL_COMPONENT(blendhslsaturationadd, HSL, m[1] = f(std::min(1.0, static_cast<double>(d[1]) + s[1])))
PIXEL_COMPONENT(blendhslsaturationburn, HSL, m[1] = f(std::max(0.0, d[1] - (1.0 - s[1]))))
PIXEL_COMPONENT(blendhslsaturationsubtract, HSL, m[1] = f(std::max(0.0, static_cast<double>(d[1]) - s[1])))
PIXEL_COMPONENT(blendhslsaturationaverage, HSL, m[1] = f((static_cast<double>(d[1]) + s[1]) / 2))
PIXEL_COMPONENT(blendhsllightness, HSL, m[2] = s[2])
PIXEL_COMPONENT(blendhsllightnessaverage, HSL, m[2] = f((static_cast<double>(d[2]) + s[2]) / 2))
PIXEL_COMPONENT(blendhsvvalue, HSV, m[2] = s[2])
PIXEL_COMPONENT(blendhsvvaluedarken, HSV, m[2] = std::min(d[2], s[2]))
PIXEL_COMPONENT(blendhsvvaluelighten, HSV, m[2] = std::max(d[2], s[2]))
PIXEL_COMPONENT(blendhsvvalueaverage, HSV, m[2] = f((static_cast<double>(d[2]) + s[2]) / 2))
PIXEL_COMPONENT(blendhcychroma, HCY, m[1] = s[1])
PIXEL_COMPONENT(blendhslhuesat, HSL, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendhcyhuechroma, HCY, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendhslsatlight, HSL, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendhcychromaluma, HCY, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendhslhuelight, HSL, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendhcyhueluma, HCY, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendhsllightnessadd, HSL, m[2] = f(std::min(1.0, static_cast<double>(d[2]) + s[2])))
PIXEL_COMPONENT(blendhsllightnessburn, HSL, m[2] = f(std::max(0.0, d[2] - (1.0 - s[2]))))
PIXEL_COMPONENT(blendhsllightnesssubtract, HSL, m[2] = f(std::max(0.0, static_cast<double>(d[2]) - s[2])))
PIXEL_COMPONENT(blendcmykmagentayellow, CMYK, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendcmykcyanyellow, CMYK, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendcmykcyanmagenta, CMYK, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendcmykblack, CMYK, m[3] = s[3])
PIXEL_COMPONENT(blendcmykmagentayellowblack, CMYK, (m[1] = s[1], m[2] = s[2], m[3] = s[3]))
PIXEL_COMPONENT(blendcmykcyanyellowblack, CMYK, (m[0] = s[0], m[2] = s[2], m[3] = s[3]))
PIXEL_COMPONENT(blendcmykcyanmagentablack, CMYK, (m[0] = s[0], m[1] = s[1], m[3] = s[3]))
PIXEL_COMPONENT(blendxyzx, XYZ, m[0] = s[0])
PIXEL_COMPONENT(blendxyzy, XYZ, m[1] = s[1])
PIXEL_COMPONENT(blendxyzz, XYZ, m[2] = s[2])
PIXEL_COMPONENT(blendxyzxy, XYZ, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendxyzyz, XYZ, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendxyzxz, XYZ, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendxyzmultiply, XYZ, for (int i = 0; i < 3; ++i) m[i] = f(static_cast<double>(s[i]) * d[i]))
PIXEL_COMPONENT(blendxyzadd, XYZ, for (int i = 0; i < 3; ++i) m[i] = f(static_cast<double>(s[i]) + d[i]))
PIXEL_COMPONENT(blendxyzlinearburn, XYZ, for (int i = 0; i < 3; ++i) m[i] = f(d[i] - (1.0 - s[i])))
PIXEL_COMPONENT(blendlabl, LAB, m[0] = s[0])
PIXEL_COMPONENT(blendlaba, LAB, m[1] = s[1])
PIXEL_COMPONENT(blendlabb, LAB, m[2] = s[2])
PIXEL_COMPONENT(blendlabla, LAB, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendlabab, LAB, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendlablb, LAB, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendlabmix, LAB,
                (m[0] = f((static_cast<double>(s[0]) + d[0]) / 2), m[1] = f(static_cast<double>(s[1]) + d[1]),
                 m[2] = f(static_cast<double>(s[2]) + d[2])))
PIXEL_COMPONENT(blendyiqy, YIQ, m[0] = s[0])
PIXEL_COMPONENT(blendyiqyadd, YIQ, m[0] = f(static_cast<double>(d[0]) + s[0]))
PIXEL_COMPONENT(blendyiqysubtract, YIQ, m[0] = f(static_cast<double>(d[0]) - s[0]))
PIXEL_COMPONENT(blendyiqmix, YIQ,
                (m[0] = f(static_cast<double>(s[0]) * d[0]), m[1] = f((static_cast<double>(d[1]) + s[1]) / 2),
                 m[2] = f((static_cast<double>(d[2]) + s[2]) / 2)))
PIXEL_COMPONENT(blendyiqi, YIQ, m[1] = s[1])
PIXEL_COMPONENT(blendyiqq, YIQ, m[2] = s[2])
PIXEL_COMPONENT(blendyiqiadd, YIQ, m[1] = f(static_cast<double>(s[1]) + d[1]))
PIXEL_COMPONENT(blendyiqqadd, YIQ, m[2] = f(static_cast<double>(s[2]) + d[2]))
PIXEL_COMPONENT(blendyiqyi, YIQ, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendyiqyq, YIQ, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendyiqiq, YIQ, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendyuvu, YUV, m[1] = s[1])
PIXEL_COMPONENT(blendyuvv, YUV, m[2] = s[2])
PIXEL_COMPONENT(blendyuvuadd, YUV, m[1] = f(static_cast<double>(s[1]) + d[1]))
PIXEL_COMPONENT(blendyuvvadd, YUV, m[2] = f(static_cast<double>(s[2]) + d[2]))
PIXEL_COMPONENT(blendyuvyu, YUV, (m[0] = s[0], m[1] = s[1]))
PIXEL_COMPONENT(blendyuvyv, YUV, (m[0] = s[0], m[2] = s[2]))
PIXEL_COMPONENT(blendyuvuv, YUV, (m[1] = s[1], m[2] = s[2]))
PIXEL_COMPONENT(blendyiqswap, YIQ, (m[1] = f(static_cast<double>(d[2]) + s[1]), m[2] = f(static_cast<double>(d[1]) + s[2])))
PIXEL_COMPONENT(blendyuvswap, YUV, (m[1] = f(static_cast<double>(d[2]) + s[1]), m[2] = f(static_cast<double>(d[1]) + s[2])))

void blendyiqqmultiply(int sr, int sg, int sb, int dr, int dg, int db, int& r, int& g, int& b) {
    int qr = 0, qg = 0, qb = 0;
    blendyiqq(sr, sg, sb, dr, dg, db, qr, qg, qb);
    blendmultiply(sr, sg, sb, qr, qg, qb, r, g, b);
}

}  // namespace pixel
