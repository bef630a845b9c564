// The stages of convertcolors, included once per instruction set into its own namespace
// (so no include guard, and nothing included here; colorconvertcore.h comes first).
//
// A batch of up to kBatch colours is taken apart into one array per component, brought to
// RGB (floats, as the one-colour functions store it), brought to the target model and put
// back together. Each stage is a loop over the batch that the compiler vectorises: every
// branch of the one-colour functions is computed and the result chosen by selects, with
// the arithmetic, and its order, of the one-colour functions in double lanes, so the bits
// are theirs (NaN payloads included). The only departures are proven exact:
//  - c * 100.0 / 100 is c for a float c (the product is exact);
//  - fmod(h, 2) for 0 <= h <= 6 is h - 2 trunc(h / 2) (exact; other lanes never use it);
//  - the curves' powers (colorestimate.h) and the hue models' quotients (a float reciprocal
//    and a Newton step) are estimates carried with their error bounds to the float stored
//    (settledfloat); a colour whose float the bound leaves in doubt, or whose component
//    lies outside an estimate's domain (NaN and infinities included), is redone with the
//    one-colour function.

using colorcore::labe;
using colorcore::quotientbound;
using colorcore::quotientestimate;
using colorcore::labk;
using colorcore::labslope;
using colorcore::single;
using colorcore::sixth;
using colorcore::third;
using colorcore::twothirds;
using colorconvertcore::Plane;
using colorconvertcore::kBatch;

// std::max({r, g, b}) and std::min({r, g, b}) as the one-colour functions take them: the
// first of the largest (smallest), a NaN only where the comparisons keep it.
#define PIXEL_EXTREMES(r, g, b)                  \
    double mx = r < g ? g : r;                   \
    mx = mx < b ? b : mx;                        \
    double mn = g < r ? g : r;                   \
    mn = b < mn ? b : mn;

// ---- to RGB ----

inline void hsltorgbstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double h = s[0][i], sat = s[1][i], l = s[2][i];
        const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat;
        const double p = 2 * l - q;
        double rgb[3];
        const double ts[3] = {h + third, h, h - third};
        for (int k = 0; k < 3; ++k) {
            double t = ts[k];
            t = t < 0 ? t + 1 : t;
            t = t > 1 ? t - 1 : t;
            const double up = p + (q - p) * 6 * t, down = p + (q - p) * (twothirds - t) * 6;
            rgb[k] = t < sixth ? up : t < 0.5 ? q : t < twothirds ? down : p;
        }
        const bool grey = sat == 0;
        o[0][i] = static_cast<float>(grey ? l : rgb[0]);
        o[1][i] = static_cast<float>(grey ? l : rgb[1]);
        o[2][i] = static_cast<float>(grey ? l : rgb[2]);
    }
}

inline void hsvtorgbstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double h6 = s[0][i] * 6.0, sat = s[1][i], v = s[2][i];
        // truncint: NaN 0, the int limits beyond them, else toward zero.
        const double clamped = h6 >= 2147483647.0    ? 2147483647.0
                               : h6 <= -2147483648.0 ? -2147483648.0
                               : h6 == h6            ? h6
                                                     : 0.0;
        const double k = static_cast<double>(static_cast<int>(clamped));
        const double f = h6 - k;
        const double p = v * (1 - sat), q = v * (1 - f * sat), t = v * (1 - (1 - f) * sat);
        // k % 6 with the sign of k, in double lanes: (k +- 1/2) / 6 lies at least 1/12 from an
        // integer, so its product with the rounded 1/6 (off by far less for |k| <= 2^31)
        // truncates as k / 6 does; the remainder is exact.
        const double sextant = k - 6 * static_cast<double>(static_cast<int>((k + std::copysign(0.5, k)) * (1.0 / 6)));
        // One select per sextant (a remainder below zero keeps black), between the floats
        // stored: v itself is stored unconverted (a signalling NaN stays as it is).
        const bool s0 = sextant == 0, s1 = sextant == 1, s2 = sextant == 2, s3 = sextant == 3, s4 = sextant == 4,
                   s5 = sextant == 5;
        const float fv = s[2][i], fp = static_cast<float>(p), fq = static_cast<float>(q), ft = static_cast<float>(t);
        float r = 0.0f, g = 0.0f, b = 0.0f;
        r = s0 ? fv : r, g = s0 ? ft : g, b = s0 ? fp : b;
        r = s1 ? fq : r, g = s1 ? fv : g, b = s1 ? fp : b;
        r = s2 ? fp : r, g = s2 ? fv : g, b = s2 ? ft : b;
        r = s3 ? fp : r, g = s3 ? fq : g, b = s3 ? fv : b;
        r = s4 ? ft : r, g = s4 ? fp : g, b = s4 ? fv : b;
        r = s5 ? fv : r, g = s5 ? fp : g, b = s5 ? fq : b;
        o[0][i] = r;
        o[1][i] = g;
        o[2][i] = b;
    }
}

inline void hcytorgbstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double h6 = s[0][i] * 6.0, chroma = s[1][i], luma = s[2][i];
        // x is used only for 0 <= h6 <= 6, where fmod(h6, 2) is this difference exactly.
        const double hc = h6 >= 0 && h6 <= 6 ? h6 : 0.0;
        const double fm = hc - 2 * static_cast<double>(static_cast<int>(hc * 0.5));
        const double x = chroma * (1 - std::abs(fm - 1));
        const bool s0 = h6 >= 0 && h6 < 1, s1 = h6 >= 1 && h6 < 2, s2 = h6 >= 2 && h6 < 3, s3 = h6 >= 3 && h6 < 4,
                   s4 = h6 >= 4 && h6 < 5, s5 = h6 >= 5 && h6 <= 6;
        const double r = s0 || s5 ? chroma : s1 || s4 ? x : 0.0;
        const double g = s0 || s3 ? x : s1 || s2 ? chroma : 0.0;
        const double b = s2 || s5 ? x : s3 || s4 ? chroma : 0.0;
        const double m = luma - (single(0.30) * r + single(0.59) * g + single(0.11) * b);
        o[0][i] = static_cast<float>(r + m);
        o[1][i] = static_cast<float>(g + m);
        o[2][i] = static_cast<float>(b + m);
    }
}

// A colour's mark: nonzero where it is redone with the one-colour function (as wide as a
// float, so that the marks share the lanes of the components).
using Mark = unsigned;
// The curve stages run best with byte marks (fewer registers in their long loops).
using CurveMark = unsigned char;

// The float nearest `value`, when `value` is known within `d` of the double the one-colour
// function rounds: settled when both ends of that interval round to the same float (the
// rounding is monotonic), which a NaN or an infinite end never is.
template <class M>
inline __attribute__((always_inline)) float settledfloat(double value, double d, M& unsettled) {
    unsettled = static_cast<float>(value - d) != static_cast<float>(value + d);
    return static_cast<float>(value);
}

// Whether any lane is marked.
template <class M>
inline bool anymarked(const M* marks, int n) {
    unsigned any = 0;
    for (int i = 0; i < n; ++i) any |= marks[i];
    return any != 0;
}

// Redoes the marked colours with a one-colour function, from the stage's input planes.
template <class M, class Convert>
inline void redocolours(const Plane* s, Plane* o, const M* marks, int n, Convert convert) {
    if (!anymarked(marks, n)) return;
    for (int i = 0; i < n; ++i)
        if (marks[i]) {
            const Color c = convert(Color{s[0][i], s[1][i], s[2][i]});
            o[0][i] = c[0], o[1][i] = c[1], o[2][i] = c[2];
        }
}

// The sRGB curve of xyztorgb on the linear components v[c] (3 x n), into o, from the
// curve's estimate; marks the colours whose floats it cannot settle (and NaN, infinities,
// components beyond the estimate's domain).
inline void srgbcurvestage(double (*v)[kBatch], Plane* o, CurveMark* marks, int n) {
    for (int i = 0; i < n; ++i) {
        CurveMark mark = 0;
        for (int c = 0; c < 3; ++c) {
            const double x = v[c][i];
            const bool curved = x > single(0.0031308), inside = x <= colorcore::estimatelimit;
            const double p = colorcore::srgbcurveestimate(curved && inside ? x : 0.5);
            const double value = curved ? single(1.055) * p - single(0.055) : single(12.92) * x;
            // The estimate's error through the product and the difference, with their roundings.
            const double d = curved ? (single(1.055) * p * colorcore::srgbcurvebound + 0x1p-50 * (single(1.055) * p + single(0.055))) * (1 + 0x1p-8) : 0.0;
            CurveMark unsettled;
            o[c][i] = settledfloat(value, d, unsettled);
            mark |= unsettled | static_cast<CurveMark>(curved && !inside);
        }
        marks[i] = mark;
    }
}

// xyztorgb's matrix on floats x, y, z (planes a, b, c) into v.
inline void xyzmatrix(const float* xs, const float* ys, const float* zs, double (*v)[kBatch], int n) {
    for (int i = 0; i < n; ++i) {
        // c * 100.0 / 100 is c for every float c: the product is exact.
        const double x = xs[i] * single(95.047) / 100, y = ys[i], z = zs[i] * single(108.883) / 100;
        v[0][i] = single(3.2406) * x - single(1.5372) * y - single(0.4986) * z;
        v[1][i] = -single(0.9689) * x + single(1.8758) * y + single(0.0415) * z;
        v[2][i] = single(0.0557) * x - single(0.2040) * y + single(1.0570) * z;
    }
}

inline void xyztorgbstage(const Plane* s, Plane* o, int n) {
    double v[3][kBatch];
    CurveMark marks[kBatch];
    xyzmatrix(s[0], s[1], s[2], v, n);
    srgbcurvestage(v, o, marks, n);
    redocolours(s, o, marks, n, [](const Color& c) { return xyztorgb(c); });
}

// labtorgb: labtoxyz with its three divisions by constants as products, carried with their
// error (each quotient and sum off by a few units of the last place, from both
// computations) through the cube or the straight part to the float stored; a colour whose
// xyz floats that leaves in doubt, or whose cube lies too near labe to tell the branch,
// is redone, as are those the curve cannot settle.
inline void labtorgbstage(const Plane* s, Plane* o, int n) {
    Plane xyz[3];
    CurveMark first[kBatch];
    for (int i = 0; i < n; ++i) {
        const double fy = (s[0][i] + 16.0) * (1.0 / 116);
        const double pa = s[1][i] * (1.0 / 500), pb = s[2][i] * (1.0 / 200);
        const double fs[3] = {pa + fy, fy, fy - pb};
        const double es[3] = {0x1p-50 * (std::abs(pa) + std::abs(fy)), 0x1p-51 * std::abs(fy),
                              0x1p-50 * (std::abs(pb) + std::abs(fy))};
        CurveMark mark = 0;
        for (int c = 0; c < 3; ++c) {
            const double f = fs[c], e = es[c], cube = f * f * f;
            const double dcube = (3 * e * (f * f) + 0x1p-50 * std::abs(cube)) * (1 + 0x1p-8);
            const double num = f - labk;
            const double dline = (e + 0x1p-50 * std::abs(num)) * (1 / labslope) * (1 + 0x1p-8);
            const bool curved = cube > labe;
            CurveMark unsettled;
            xyz[c][i] = settledfloat(curved ? cube : num * (1 / labslope), curved ? dcube : dline, unsettled);
            mark |= unsettled | static_cast<CurveMark>(std::abs(cube - labe) <= dcube);
        }
        first[i] = mark;
    }
    double v[3][kBatch];
    CurveMark marks[kBatch];
    xyzmatrix(xyz[0], xyz[1], xyz[2], v, n);
    srgbcurvestage(v, o, marks, n);
    for (int i = 0; i < n; ++i) marks[i] |= first[i];
    redocolours(s, o, marks, n, [](const Color& c) { return labtorgb(c); });
}

inline void cmytorgbstage(const Plane* s, Plane* o, int n) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) o[c][i] = static_cast<float>(1.0 - s[c][i]);
}

inline void cmyktorgbstage(const Plane* s, Plane* o, int n) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            const double k = s[3][i];
            const float cmy = static_cast<float>(s[c][i] * (1 - k) + k);
            o[c][i] = static_cast<float>(1.0 - cmy);
        }
}

inline void yiqtorgbstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double y = s[0][i], in = s[1][i], q = s[2][i];
        o[0][i] = static_cast<float>(y + single(0.9563) * in + single(0.6210) * q);
        o[1][i] = static_cast<float>(y - single(0.2721) * in - single(0.6474) * q);
        o[2][i] = static_cast<float>(y - single(1.1070) * in + single(1.7046) * q);
    }
}

inline void yuvtorgbstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        // (c + 1) / 2 is the product by 1/2, exactly.
        const double y = (s[0][i] + 1.0) * 0.5, u = s[1][i] / single(2.2935781), v = s[2][i] / single(1.6260163);
        o[0][i] = static_cast<float>(y + single(1.14) * v);
        o[1][i] = static_cast<float>(y - single(0.395) * u - single(0.581) * v);
        o[2][i] = static_cast<float>(y + single(2.032) * u);
    }
}

// ---- from RGB ----

// The hue of the one-colour functions, h / 6 with h = (difference) / chroma + k, from the
// quotient's estimate: its float and how far the double may lie from the one-colour one.
// (k is added in the one-colour arithmetic too, a zero included, except where `plain`.)
inline __attribute__((always_inline)) double hueerror(double q, double k) {
    return (quotientbound * std::abs(q) + 0x1p-51 * (std::abs(q) + k)) * (1.0 / 6) * (1 + 0x1p-8);
}

// num / den stored as a float, from the quotient's estimate (the saturations); `mark` is set
// where the estimate cannot settle the float.
inline __attribute__((always_inline)) float settledquotient(double num, double den, Mark& mark) {
    bool usable;
    const double q = quotientestimate(num, den, usable);
    Mark unsettled;
    const float f = settledfloat(q, quotientbound * std::abs(q), unsettled);
    mark = unsettled | static_cast<Mark>(!usable);
    return f;
}

// The hue of rgbtohsl and rgbtohsv (the same rule), into `hue`, with the marks of the
// colours it cannot settle.
inline void hexhuestage(const Plane* s, float* hue, Mark* marks, int n) {
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        PIXEL_EXTREMES(r, g, b)
        const double d = mx - mn;
        const bool isr = mx == r, isg = mx == g;
        const double other = isg ? b - r : r - g, difference = isr ? g - b : other;
        const double kr = g < b ? 6.0 : 0.0, ko = isg ? 2.0 : 4.0, k = isr ? kr : ko;
        bool usable;
        const double q = quotientestimate(difference, d, usable);
        Mark unsettled;
        const float h = settledfloat((q + k) * (1.0 / 6), hueerror(q, k), unsettled);
        const bool grey = mx == mn;
        hue[i] = grey ? 0.0f : h;
        marks[i] = static_cast<Mark>((!grey) & (unsettled | !usable));
    }
}

inline void rgbtohslstage(const Plane* s, Plane* o, int n) {
    Mark marks[kBatch];
    hexhuestage(s, o[0], marks, n);
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        PIXEL_EXTREMES(r, g, b)
        const double l = (mx + mn) / 2;
        const bool grey = mx == mn;
        Mark unsettled;
        const float sat = settledquotient(mx - mn, l > 0.5 ? 2 - mx - mn : mx + mn, unsettled);
        o[1][i] = grey ? 0.0f : sat;
        o[2][i] = static_cast<float>(l);
        marks[i] |= static_cast<Mark>(!grey) & unsettled;
    }
    redocolours(s, o, marks, n, [](const Color& c) { return rgbtohsl(c); });
}

inline void rgbtohsvstage(const Plane* s, Plane* o, int n) {
    Mark marks[kBatch];
    hexhuestage(s, o[0], marks, n);
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        PIXEL_EXTREMES(r, g, b)
        const bool black = mx == 0;
        Mark unsettled;
        const float sat = settledquotient(mx - mn, mx, unsettled);
        o[1][i] = black ? 0.0f : sat;
        o[2][i] = static_cast<float>(mx);
        marks[i] |= static_cast<Mark>(!black) & unsettled;
    }
    redocolours(s, o, marks, n, [](const Color& c) { return rgbtohsv(c); });
}

inline void rgbtohcystage(const Plane* s, Plane* o, int n) {
    Mark marks[kBatch];
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        PIXEL_EXTREMES(r, g, b)
        const double chroma = mx - mn;
        const double luma = single(0.30) * r + single(0.59) * g + single(0.11) * b;
        bool usable;
        const double q = quotientestimate(mx == r ? g - b : mx == g ? b - r : r - g, chroma, usable);
        // Red's hue adds 6 only below zero (a -0 stays -0); the others always add.
        const double k = mx == r ? (q < 0 ? 6.0 : 0.0) : mx == g ? 2.0 : 4.0;
        const double h = mx == r && !(q < 0) ? q : q + k;
        Mark uh;
        const float hue = settledfloat(h * (1.0 / 6), hueerror(q, k), uh);
        const bool grey = chroma == 0;
        o[0][i] = grey ? 0.0f : hue;
        o[1][i] = static_cast<float>(chroma);
        o[2][i] = static_cast<float>(luma);
        marks[i] = grey ? 0 : static_cast<Mark>(uh | !usable);
    }
    redocolours(s, o, marks, n, [](const Color& c) { return rgbtohcy(c); });
}

// rgbtoxyz on planes s into floats x, y, z, from the curve's estimate; marks the colours
// whose floats it cannot settle (and NaN, infinities, components beyond the estimate's
// domain) and redoes them with rgbtoxyz.
inline void rgbtoxyzcore(const Plane* s, Plane* o, Mark* marks, int n) {
    // One loop a component (fewer values live at once than all three in one loop).
    double lin[3][kBatch], err[3][kBatch];
    Mark outside[3][kBatch];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            const double v = s[c][i];
            const bool curved = v > single(0.04045), inside = v <= colorcore::estimatelimit;
            const double e = colorcore::srgblinearestimate(curved && inside ? v : 0.5);
            // Below the threshold, v / 12.92 x 100 as a product: within the same bound.
            const double value = curved ? e : v * (1 / single(12.92)) * 100;
            lin[c][i] = value;
            err[c][i] = std::abs(value) * colorcore::srgblinearbound;
            outside[c][i] = static_cast<Mark>(!(inside && v >= -colorcore::estimatelimit * 1e30));
        }
    // Each row of the matrix, then the division by the white point's component as a product:
    // the error of the sum is at most the rows' weights times the components' errors, and the
    // roundings (of both computations) add far less than the 1/256 allowed for them.
    constexpr double rows[3][3] = {{single(0.4124), single(0.3576), single(0.1805)},
                                   {single(0.2126), single(0.7152), single(0.0722)},
                                   {single(0.0193), single(0.1192), single(0.9505)}};
    constexpr double inverse[3] = {1 / single(95.047), 1.0 / 100, 1 / single(108.883)};
    for (int i = 0; i < n; ++i) {
        Mark mark = outside[0][i] | outside[1][i] | outside[2][i];
        for (int k = 0; k < 3; ++k) {
            const double num = rows[k][0] * lin[0][i] + rows[k][1] * lin[1][i] + rows[k][2] * lin[2][i];
            const double d = (rows[k][0] * err[0][i] + rows[k][1] * err[1][i] + rows[k][2] * err[2][i]) * inverse[k] * (1 + 0x1p-8);
            Mark unsettled;
            o[k][i] = settledfloat(num * inverse[k], d, unsettled);
            mark |= unsettled;
        }
        marks[i] = mark;
    }
}

inline void rgbtoxyzstage(const Plane* s, Plane* o, int n) {
    Mark marks[kBatch];
    rgbtoxyzcore(s, o, marks, n);
    redocolours(s, o, marks, n, [](const Color& c) { return rgbtoxyz(c); });
}

// The f of xyztolab for a float component x: the cube root's estimate above labe, with its
// error in `err` (the straight part is the one-colour function's own arithmetic, error 0).
inline __attribute__((always_inline)) double labf(double x, double& err, bool& outside) {
    const bool curved = x > labe, inside = x <= colorcore::estimatelimit;
    const double root = colorcore::cuberootestimate(curved && inside ? x : 0.5);
    outside = curved && !inside;
    err = curved ? root * colorcore::cuberootbound : 0.0;
    return curved ? root : labslope * x + labk;
}

// The error of a difference of two estimates with errors ea and eb, its rounding included
// (none when both are exact: then the one-colour arithmetic is repeated exactly).
inline __attribute__((always_inline)) double differenceerror(double a, double b, double ea, double eb) {
    const double e = ea + eb;
    return e > 0 ? (e + 0x1p-50 * (std::abs(a) + std::abs(b) + 1)) * (1 + 0x1p-8) : 0.0;
}

inline void rgbtolabstage(const Plane* s, Plane* o, int n) {
    Plane xyz[3];
    Mark marks[kBatch];
    rgbtoxyzcore(s, xyz, marks, n);
    redocolours(s, xyz, marks, n, [](const Color& c) { return rgbtoxyz(c); });
    double f[3][kBatch], e[3][kBatch];
    Mark outside[3][kBatch];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            bool out;
            f[c][i] = labf(xyz[c][i], e[c][i], out);
            outside[c][i] = out;
        }
    for (int i = 0; i < n; ++i) {
        const double fx = f[0][i], fy = f[1][i], fz = f[2][i], ex = e[0][i], ey = e[1][i], ez = e[2][i];
        // Equal components give equal f in both computations: a difference of exactly zero.
        const double dl = differenceerror(fy, 16.0 / 116, ey, 0.0) * 116;
        const double da = xyz[0][i] == xyz[1][i] ? 0.0 : differenceerror(fx, fy, ex, ey) * 500;
        const double db = xyz[1][i] == xyz[2][i] ? 0.0 : differenceerror(fy, fz, ey, ez) * 200;
        Mark ul, ua, ub;
        o[0][i] = settledfloat(116 * fy - 16, dl, ul);
        o[1][i] = settledfloat(500 * (fx - fy), da, ua);
        o[2][i] = settledfloat(200 * (fy - fz), db, ub);
        marks[i] = ul | ua | ub | outside[0][i] | outside[1][i] | outside[2][i];
    }
    redocolours(xyz, o, marks, n, [](const Color& c) { return xyztolab(c); });
}

inline void rgbtocmystage(const Plane* s, Plane* o, int n) { cmytorgbstage(s, o, n); }

inline void rgbtocmykstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const float c0 = static_cast<float>(1.0 - s[0][i]), c1 = static_cast<float>(1.0 - s[1][i]),
                    c2 = static_cast<float>(1.0 - s[2][i]);
        double k = 1;
        k = c0 < k ? c0 : k;
        k = c1 < k ? c1 : k;
        k = c2 < k ? c2 : k;
        const bool black = k == 1;
        o[0][i] = black ? 0.0f : static_cast<float>((c0 - k) / (1 - k));
        o[1][i] = black ? 0.0f : static_cast<float>((c1 - k) / (1 - k));
        o[2][i] = black ? 0.0f : static_cast<float>((c2 - k) / (1 - k));
        o[3][i] = black ? 1.0f : static_cast<float>(k);
    }
}

inline void rgbtoyiqstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        o[0][i] = static_cast<float>(single(0.299) * r + single(0.587) * g + single(0.114) * b);
        o[1][i] = static_cast<float>(single(0.595716) * r - single(0.274453) * g - single(0.321264) * b);
        o[2][i] = static_cast<float>(single(0.211456) * r - single(0.522591) * g + single(0.31135) * b);
    }
}

inline void rgbtoyuvstage(const Plane* s, Plane* o, int n) {
    for (int i = 0; i < n; ++i) {
        const double r = s[0][i], g = s[1][i], b = s[2][i];
        const double y = single(0.299) * r + single(0.587) * g + single(0.114) * b;
        o[0][i] = static_cast<float>(2 * y - 1);
        o[1][i] = static_cast<float>(single(0.492) * (b - y) * single(2.2935781));
        o[2][i] = static_cast<float>(single(0.877) * (r - y) * single(1.6260163));
    }
}

#undef PIXEL_EXTREMES

// ---- the batches ----

using Stage = void (*)(const Plane*, Plane*, int);

// Each model's two stages (RGB has none: its planes pass on), checked against the model
// table when this compiles.
struct ModelStages {
    Model model;
    Stage torgb, fromrgb;
};
inline constexpr ModelStages kStages[] = {
    {Model::rgb, nullptr, nullptr},
    {Model::hsl, hsltorgbstage, rgbtohslstage},
    {Model::hsv, hsvtorgbstage, rgbtohsvstage},
    {Model::hcy, hcytorgbstage, rgbtohcystage},
    {Model::xyz, xyztorgbstage, rgbtoxyzstage},
    {Model::lab, labtorgbstage, rgbtolabstage},
    {Model::cmy, cmytorgbstage, rgbtocmystage},
    {Model::cmyk, cmyktorgbstage, rgbtocmykstage},
    {Model::yiq, yiqtorgbstage, rgbtoyiqstage},
    {Model::yuv, yuvtorgbstage, rgbtoyuvstage},
};
static_assert([] {
    if (sizeof kStages / sizeof kStages[0] != kModelCount) return false;
    for (std::size_t i = 0; i < kModelCount; ++i)
        if (kStages[i].model != kModels[i].model || (kStages[i].torgb == nullptr) != (kModels[i].model == Model::rgb))
            return false;
    return true;
}(), "kStages has one row per model, in kModels' order, and only RGB without stages");

inline Stage torgbstage(int model) { return kStages[model].torgb; }
inline Stage fromrgbstage(int model) { return kStages[model].fromrgb; }

// Converts count interleaved colours with nin and nout components through the stages (a
// null stage passes its planes on).
inline void convertbatches(Stage torgb, Stage fromrgb, int nin, int nout, const float* in, float* out, std::size_t count) {
    Plane a[4], b[4];
    for (std::size_t start = 0; start < count; start += kBatch) {
        const int n = static_cast<int>(std::min<std::size_t>(kBatch, count - start));
        const float* src = in + start * static_cast<std::size_t>(nin);
        // Ask for the next batch while this one computes: the stages work in bursts between
        // which the hardware's own prefetching falls behind.
        if (start + 2 * kBatch <= count) {
            const float* next = src + kBatch * nin;
            float* nextout = out + (start + kBatch) * static_cast<std::size_t>(nout);
            for (int k = 0; k < kBatch * nin; k += 16) __builtin_prefetch(next + k);
            for (int k = 0; k < kBatch * nout; k += 16) __builtin_prefetch(nextout + k, 1);
        }
        if (nin == 3) {
            for (int i = 0; i < n; ++i) a[0][i] = src[3 * i], a[1][i] = src[3 * i + 1], a[2][i] = src[3 * i + 2];
        } else {
            for (int i = 0; i < n; ++i)
                a[0][i] = src[4 * i], a[1][i] = src[4 * i + 1], a[2][i] = src[4 * i + 2], a[3][i] = src[4 * i + 3];
        }
        const Plane* rgb = a;
        if (torgb) {
            torgb(a, b, n);
            rgb = b;
        }
        const Plane* result = rgb;
        if (fromrgb) {
            Plane* target = rgb == a ? b : a;
            fromrgb(rgb, target, n);
            result = target;
        }
        float* dst = out + start * static_cast<std::size_t>(nout);
        if (nout == 3) {
            for (int i = 0; i < n; ++i) dst[3 * i] = result[0][i], dst[3 * i + 1] = result[1][i], dst[3 * i + 2] = result[2][i];
        } else {
            for (int i = 0; i < n; ++i)
                dst[4 * i] = result[0][i], dst[4 * i + 1] = result[1][i], dst[4 * i + 2] = result[2][i],
                        dst[4 * i + 3] = result[3][i];
        }
    }
}
