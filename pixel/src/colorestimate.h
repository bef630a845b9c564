// Fast estimates of the colour curves' powers, for the vector stages of convertcolors. Each
// is within a stated relative bound of what colorcore::power gives on its domain; a stage
// uses an estimate only where that bound cannot move the float it stores (the rounding of
// both ends of the interval agrees), and redoes every other colour with the one-colour
// function. The bounds are checked on every float of each domain by the tests.
//
// How: the exponents are single-precision values, p = p0 + d with p0 a small fraction
// (2.4 = 12/5, 1/3, 1/2.4 = 5/12) and |d| < 1e-7. x^p0 comes from Newton's iteration for an
// inverse root (products only): a seed from the float's bits, a few steps in float lanes
// (twice as many a register), one last step in double. x^d = 1 + d ln x to far below the
// bound, with ln x from a short float polynomial. No tables, so no gathers; no divisions.
// And the hue models' quotients, from a float reciprocal refined once in double.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

#include "colormath.h"

namespace pixel::colorcore {

// Relative bounds of the estimates against power(). The linearisation and the cube root
// only ever see floats, and the tests try every float of their domains, so their bounds
// need only sit above the largest error there (2^-39.3 and 2^-41.8): a tighter bound
// settles more colours. The curve sees doubles (the matrix's output), so its bound keeps
// eight times the largest error seen (2^-38.9 over every float, about the same over
// random doubles).
inline constexpr double srgblinearbound = 0x1p-38;  // linear100, 0.04045 < v <= estimatelimit
inline constexpr double cuberootbound = 0x1p-41;    // power(x, third), labe < x <= estimatelimit
inline constexpr double srgbcurvebound = 0x1p-36;   // power(v, single(1 / 2.4)), 0.0031308 < v <= estimatelimit
// The estimates' domains end here; larger components take the one-colour path.
inline constexpr double estimatelimit = 64;

// x^p within about 3.5 % from the bits of a positive normal float: bits(x^p) ~ p bits(x) + k,
// k a little below (1 - p) bits(1) to centre the error (found by search for each p).
inline float seedpower(float x, float p, float k) {
    const float bits = static_cast<float>(std::bit_cast<std::int32_t>(x));
    return std::bit_cast<float>(static_cast<std::int32_t>(p * bits + k));
}

// ln x for a positive normal float, within about 1e-5: x = 2^e m, m in [sqrt 1/2, sqrt 2).
inline float roughlog(float x) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(x);
    // Move the mantissa to [sqrt 1/2, sqrt 2) by taking the exponent from 0x3F3504F3.
    const std::int32_t shifted = bits - 0x3F3504F3;
    const std::int32_t e = shifted >> 23;
    const float t = std::bit_cast<float>((shifted & 0x007FFFFF) + 0x3F3504F3) - 1.0f;
    const float poly = t * (0.99991888f + t * (-0.49923375f + t * (0.33734477f + t * (-0.27349618f + t * 0.17512950f))));
    return static_cast<float>(e) * 0.69314718f + poly;
}

// power(b, single(2.4)) * 100 for b = (v + 0.055) / 1.055: linear100(v) for 0.04045 < v <= estimatelimit.
// z = b^-0.4 solves z^5 b^2 = 1; b^2.4 = (b z)^4.
inline double srgblinearestimate(double v) {
    const double b = (v + single(0.055)) * (1 / single(1.055));
    const float bf = static_cast<float>(b), b2f = bf * bf;
    float z = seedpower(bf, -0.4f, 1490918528.0f);
    for (int k = 0; k < 3; ++k) {
        const float z2 = z * z;
        z = z * (6.0f - b2f * (z2 * z2 * z)) * 0.2f;
    }
    const float lnb = roughlog(bf);
    double zd = z;
    const double z2 = zd * zd;
    zd = zd * (6.0 - (b * b) * (z2 * z2 * zd)) * 0.2;
    const double bz = b * zd, bz2 = bz * bz;
    // single(2.4) - 12/5 = 2 / (5 x 2^22).
    return (bz2 * bz2) * (1 + (0x1p-23 * 0.8) * static_cast<double>(lnb)) * 100;
}

// power(x, third) for labe < x <= estimatelimit: z = x^-1/3 solves z^3 x = 1; x^1/3 = x z^2.
inline double cuberootestimate(double x) {
    const float xf = static_cast<float>(x);
    float z = seedpower(xf, -1.0f / 3, 1419915008.0f);
    for (int k = 0; k < 3; ++k) z = z * (4.0f - xf * (z * z * z)) * (1.0f / 3);
    const float lnx = roughlog(xf);
    double zd = z;
    zd = zd * (4.0 - x * (zd * zd * zd)) * (1.0 / 3);
    // third - 1/3 = 1 / (3 x 2^25).
    return x * (zd * zd) * (1 + (1.0 / 100663296) * static_cast<double>(lnx));
}

// power(v, single(1 / 2.4)) for 0.0031308 < v <= estimatelimit: z = v^-1/12 solves
// z^12 v = 1; v^5/12 = v z^7.
inline double srgbcurveestimate(double v) {
    const float vf = static_cast<float>(v);
    float z = seedpower(vf, -1.0f / 12, 1153706624.0f);
    for (int k = 0; k < 4; ++k) {
        const float z2 = z * z, z4 = z2 * z2;
        z = z * (13.0f - vf * (z4 * z4 * z4)) * (1.0f / 12);
    }
    const float lnv = roughlog(vf);
    double zd = z;
    const double z2 = zd * zd, z4 = z2 * z2;
    zd = zd * (13.0 - v * (z4 * z4 * z4)) * (1.0 / 12);
    const double w2 = zd * zd, w4 = w2 * w2;
    // single(1 / 2.4) - 5/12 = -4 / (12 x 2^25) = -1 / (3 x 2^25).
    return v * (w4 * w2 * zd) * (1 - (1.0 / 100663296) * static_cast<double>(lnv));
}

// a / b within 2^-45.9 of the quotient, relative, by a float reciprocal and one Newton step
// in double: the float reciprocal's error e (2^-23 at most) becomes e^2 plus a few
// roundings; the bound below allows four times that. `usable` is false where |b| lies
// outside 2^-100..2^100 or is NaN: there the float reciprocal would not serve.
inline constexpr double quotientbound = 0x1p-44;
inline __attribute__((always_inline)) double quotientestimate(double a, double b, bool& usable) {
    const double magnitude = std::abs(b);
    usable = (magnitude >= 0x1p-100) & (magnitude <= 0x1p100);
    const double divisor = usable ? b : 1.0;
    double r = 1.0f / static_cast<float>(divisor);
    r = r + r * (1 - divisor * r);
    return a * r;
}

}  // namespace pixel::colorcore
