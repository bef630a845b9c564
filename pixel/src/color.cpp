/*
 * Converts single colours between RGB and nine other models, and between RGB floats, integers and
 * packed pixels. The model functions widen the float components to double, compute, and narrow
 * only the result. Lab goes through XYZ and CMYK through CMY by chaining two functions, so the
 * intermediate colour is itself rounded to float. The span overloads pass whole arrays to
 * convertcolors. Its vector stages promise the same bits as these functions and fall back on
 * several of them, so a change to a constant or to the order of operations here must be repeated
 * there.
 */
#include <pixel/color.h>
#include <pixel/simd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numbers>
#include <cmath>
#include <limits>

#include "colormath.h"

namespace pixel {

using namespace colorcore;

namespace {

Color store(double a, double b, double c) {
    return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
}

// The largest and smallest of red, green and blue, and the shared hue rule for a chroma d.
struct Extremes {
    double mx, mn;
};
// Widening a float to double is exact, so callers can test mx and mn against the components with
// ==.
Extremes extremes(const Color& c) {
    return {std::max({c[0], c[1], c[2]}), std::min({c[0], c[1], c[2]})};
}
// Needs d != 0, so callers handle greys first. Ties go to red, then green. The 6 keeps red's
// sextant from going negative: (1, 0, 0.5) has d = 1 and h = -0.5 + 6 = 5.5, giving about 0.917.
double hexhue(const Color& c, double mx, double d) {
    const double r = c[0], g = c[1], b = c[2];
    double h;
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    return h / 6;
}

}  // namespace

// Casting a NaN or an out-of-range double to int is undefined, so these cases are settled before
// the cast, which drops the fraction toward zero.
int truncint(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

Color rgbtoxyz(const Color& c) {
    const double r = linear100(c[0]), g = linear100(c[1]), b = linear100(c[2]);
    // The rows work on components scaled to 100, and each divisor is that row's value for white,
    // so white lands near (1, 1, 1): the first row sums to 95.05, over 95.047.
    return store((single(0.4124) * r + single(0.3576) * g + single(0.1805) * b) / single(95.047),
                 (single(0.2126) * r + single(0.7152) * g + single(0.0722) * b) / 100,
                 (single(0.0193) * r + single(0.1192) * g + single(0.9505) * b) / single(108.883));
}

Color xyztorgb(const Color& c) {
    // Undoes the white scaling and the factor of 100 together, because the curve below expects
    // linear values where white is 1.
    const double x = c[0] * single(95.047) / 100, y = c[1] * 100.0 / 100, z = c[2] * single(108.883) / 100;
    auto curve = [](double v) {
        return v > single(0.0031308) ? single(1.055) * power(v, single(1 / 2.4)) - single(0.055) : single(12.92) * v;
    };
    return store(curve(single(3.2406) * x - single(1.5372) * y - single(0.4986) * z),
                 curve(-single(0.9689) * x + single(1.8758) * y + single(0.0415) * z),
                 curve(single(0.0557) * x - single(0.2040) * y + single(1.0570) * z));
}

Color xyztolab(const Color& c) {
    auto f = [](double t) { return t > labe ? power(t, third) : labslope * t + labk; };
    const double fx = f(c[0]), fy = f(c[1]), fz = f(c[2]);
    // White has all three f values near 1, which gives 116 - 16 = 100 and two differences near 0;
    // greys likewise stay near zero in the last two components.
    return store(116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz));
}

Color labtoxyz(const Color& c) {
    const double fy = (c[0] + 16.0) / 116;
    const double fx = c[1] / 500.0 + fy;
    const double fz = fy - c[2] / 200.0;
    auto inverse = [](double f) {
        const double cube = f * f * f;
        // The cube is compared with the same labe that xyztolab tests, so each value returns
        // through the branch it came from, apart from rounding at the join.
        return cube > labe ? cube : (f - labk) / labslope;
    };
    return store(inverse(fx), inverse(fy), inverse(fz));
}

Color rgbtolab(const Color& c) { return xyztolab(rgbtoxyz(c)); }
Color labtorgb(const Color& c) { return xyztorgb(labtoxyz(c)); }

// The span forms go through convertcolors: a Color is three packed floats.
static_assert(sizeof(Color) == 3 * sizeof(float), "Color must be three packed floats");

std::size_t rgbtolab(std::span<const Color> in, std::span<Color> out) {
    const std::size_t count = std::min(in.size(), out.size());
    // With no colours, data() may be null and must not be dereferenced to reach the floats.
    if (count == 0) return 0;
    convertcolors(Model::rgb, Model::lab, std::span<const float>(in.data()->data(), count * 3),
                  std::span<float>(out.data()->data(), count * 3));
    return count;
}

std::size_t labtorgb(std::span<const Color> in, std::span<Color> out) {
    const std::size_t count = std::min(in.size(), out.size());
    if (count == 0) return 0;
    convertcolors(Model::lab, Model::rgb, std::span<const float>(in.data()->data(), count * 3),
                  std::span<float>(out.data()->data(), count * 3));
    return count;
}

Color rgbtocmy(const Color& c) { return store(1.0 - c[0], 1.0 - c[1], 1.0 - c[2]); }
Color cmytorgb(const Color& c) { return store(1.0 - c[0], 1.0 - c[1], 1.0 - c[2]); }

Color4 cmytocmyk(const Color& c) {
    double k = 1;
    for (float v : c)
        if (v < k) k = v;
    // All three at 1 is pure black; leaving here avoids dividing by 1 - k = 0. Otherwise (0.2,
    // 0.5, 0.8) has k = 0.2 and becomes (0, 0.375, 0.75, 0.2).
    if (k == 1) return {0, 0, 0, 1};
    return {static_cast<float>((c[0] - k) / (1 - k)), static_cast<float>((c[1] - k) / (1 - k)),
            static_cast<float>((c[2] - k) / (1 - k)), static_cast<float>(k)};
}

Color cmyktocmy(const Color4& c) {
    const double k = c[3];
    return store(c[0] * (1 - k) + k, c[1] * (1 - k) + k, c[2] * (1 - k) + k);
}

Color4 rgbtocmyk(const Color& c) { return cmytocmyk(rgbtocmy(c)); }
Color cmyktorgb(const Color4& c) { return cmytorgb(cmyktocmy(c)); }

Color rgbtohsl(const Color& c) {
    const auto [mx, mn] = extremes(c);
    const double l = (mx + mn) / 2;
    if (mx == mn) return store(0, 0, l);
    const double d = mx - mn;
    // The divisor is the largest chroma possible at this lightness, so s reaches 1 there: (1, 0.5,
    // 0.5) has l = 0.75 and s = 0.5 / (2 - 1.5) = 1.
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    return store(hexhue(c, mx, d), s, l);
}

double huetorgb(double p, double q, double t) {
    // Wraps by one turn only, enough for a hue in 0..1 shifted by a third either way. The result
    // then climbs from p to q, holds q, falls back and rests at p.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < sixth) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < twothirds) return p + (q - p) * (twothirds - t) * 6;
    return p;
}

Color hsltorgb(const Color& c) {
    const double h = c[0], s = c[1], l = c[2];
    if (s == 0) return store(l, l, l);
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    // q is the highest component and p the lowest, placed so that their mean is l.
    const double p = 2 * l - q;
    return store(huetorgb(p, q, h + third), huetorgb(p, q, h), huetorgb(p, q, h - third));
}

Color rgbtohsv(const Color& c) {
    const auto [mx, mn] = extremes(c);
    const double d = mx - mn;
    // Black has no largest component to divide by, so its saturation is set to 0.
    const double s = mx != 0 ? d / mx : 0;
    return store(mx == mn ? 0 : hexhue(c, mx, d), s, mx);
}

Color hsvtorgb(const Color& c) {
    const double h6 = c[0] * 6.0, s = c[1], v = c[2];
    const int i = truncint(h6);
    const double f = h6 - i;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // The remainder wraps a hue of 1 (i = 6) back to red. For h = 0.25, s = v = 1, h6 is 1.5, so i
    // = 1, f = 0.5 and the result is (0.5, 1, 0).
    switch (i % 6) {
        case 0: return store(v, t, p);
        case 1: return store(q, v, p);
        case 2: return store(p, v, t);
        case 3: return store(p, q, v);
        case 4: return store(t, p, v);
        case 5: return store(v, p, q);
        default: return store(0, 0, 0);
    }
}

Color rgbtohcy(const Color& c) {
    const auto [mx, mn] = extremes(c);
    const double chroma = mx - mn;
    const double luma = single(0.30) * c[0] + single(0.59) * c[1] + single(0.11) * c[2];
    double h = 0;
    if (chroma != 0) {
        if (mx == c[0]) {
            // The cast makes the subtraction happen in double; two floats would be subtracted, and
            // rounded, in float.
            h = (c[1] - static_cast<double>(c[2])) / chroma;
            if (h < 0) h += 6;
        } else if (mx == c[1]) {
            h = (c[2] - static_cast<double>(c[0])) / chroma + 2;
        } else {
            h = (c[0] - static_cast<double>(c[1])) / chroma + 4;
        }
    }
    return store(h / 6, chroma, luma);
}

Color hcytorgb(const Color& c) {
    const double h6 = c[0] * 6.0, chroma = c[1], luma = c[2];
    // x is the middle component: it rises from 0 to chroma and falls back over each pair of
    // sextants.
    const double x = chroma * (1 - std::abs(std::fmod(h6, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    // A hue of exactly 1 counts as red through the last branch. Outside 0..1 no branch runs, r, g
    // and b stay 0, and the result is a grey of the given luma.
    if (h6 >= 0 && h6 < 1) r = chroma, g = x;
    else if (h6 >= 1 && h6 < 2) r = x, g = chroma;
    else if (h6 >= 2 && h6 < 3) g = chroma, b = x;
    else if (h6 >= 3 && h6 < 4) g = x, b = chroma;
    else if (h6 >= 4 && h6 < 5) r = x, b = chroma;
    else if (h6 >= 5 && h6 <= 6) r = chroma, b = x;
    // The weights sum to 1, so adding m to every component raises the luma by m and leaves the
    // chroma alone.
    const double m = luma - (single(0.30) * r + single(0.59) * g + single(0.11) * b);
    return store(r + m, g + m, b + m);
}

Color rgbtoyiq(const Color& c) {
    const double r = c[0], g = c[1], b = c[2];
    return store(single(0.299) * r + single(0.587) * g + single(0.114) * b,
                 single(0.595716) * r - single(0.274453) * g - single(0.321264) * b,
                 single(0.211456) * r - single(0.522591) * g + single(0.31135) * b);
}

Color yiqtorgb(const Color& c) {
    const double y = c[0], i = c[1], q = c[2];
    return store(y + single(0.9563) * i + single(0.6210) * q, y - single(0.2721) * i - single(0.6474) * q,
                 y - single(1.1070) * i + single(1.7046) * q);
}

Color rgbtoyuv(const Color& c) {
    const double r = c[0], g = c[1], b = c[2];
    const double y = single(0.299) * r + single(0.587) * g + single(0.114) * b;
    // Luma is stretched from 0..1 to -1..1, and the last factors bring pure blue and pure red to
    // about 1 in their own component.
    return store(2 * y - 1, single(0.492) * (b - y) * single(2.2935781), single(0.877) * (r - y) * single(1.6260163));
}

Color yuvtorgb(const Color& c) {
    const double y = (c[0] + 1.0) / 2, u = c[1] / single(2.2935781), v = c[2] / single(1.6260163);
    return store(y + single(1.14) * v, y - single(0.395) * u - single(0.581) * v, y + single(2.032) * u);
}

void clampcolor(Color& c) {
    for (float& v : c) {
        // The negated test also catches NaN, which becomes 0.
        if (!(v >= 0)) v = 0;
        if (!(v <= 1)) v = 1;
    }
}

Color colorfromints(int r, int g, int b) { return store(r / 255.0, g / 255.0, b / 255.0); }

Color colorfrompixel(std::uint32_t argb) {
    return colorfromints(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                         static_cast<int>(argb & 0xFF));
}

std::int32_t colortopixel(const Color& c) {
    Color k = c;
    clampcolor(k);
    std::uint32_t out = 0;
    // Shifts red in first, so it ends in bits 16 to 23 and the top byte stays zero. The fraction
    // is dropped: 0.5 gives 127.
    for (float v : k) out = out << 8 | (static_cast<std::uint32_t>(truncint(v * 255.0)) & 0xFF);
    return static_cast<std::int32_t>(out);
}

std::array<int, 3> colortoints(const Color& c) {
    return {truncint(255.0 * c[0]), truncint(255.0 * c[1]), truncint(255.0 * c[2])};
}

std::array<std::uint8_t, 3> colortobytes(const Color& c) {
    const auto i = colortoints(c);
    // Keeps the low eight bits without clamping, so 1.5 gives 382 and is stored as 126.
    return {static_cast<std::uint8_t>(i[0] & 0xFF), static_cast<std::uint8_t>(i[1] & 0xFF),
            static_cast<std::uint8_t>(i[2] & 0xFF)};
}

int componenttoint(const Color& c) { return truncint(255.0 * c[0]); }

}  // namespace pixel
