// Arithmetic shared by the colour conversions and the bulk compositing loops, so that both
// compute the same bits: the single-precision formula constants, a fast power function,
// and the sRGB linearisation of one 8-bit channel as a table.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pixel::colorcore {

// The formula constants are single-precision values, widened where they meet doubles.
constexpr double single(double v) { return static_cast<double>(static_cast<float>(v)); }

inline constexpr double third = single(1.0 / 3.0);
inline constexpr double sixth = single(1.0 / 6.0);
inline constexpr double twothirds = single(2.0 / 3.0);
inline constexpr double labk = single(16.0 / 116.0);
inline constexpr double labe = single(0.008856);
inline constexpr double labslope = single(7.787);

// x ^ y for the conversions' curves, several times faster than std::pow and within a few
// units in the last place of double precision (far below the float precision the results
// are stored in): exp(y ln x) with table-driven ln and exp. ln: x = 2^e m, m near a table
// point c with 1/c and ln c tabulated, ln m = ln c + ln(1 + (m/c - 1)) by a short series.
// exp: t = (k + j/64) ln 2 + r, |r| <= ln 2 / 128, with 2^(j/64) tabulated and exp(r) by
// its Taylor series. Zero, negative, subnormal, infinite and NaN bases, and results far
// outside the usual range, go to std::pow.
struct PowerTables {
    double invc[128], lnc[128], exp2j[64];
    PowerTables() {
        for (int j = 0; j < 128; ++j) {
            invc[j] = 1.0 / (1.0 + (j + 0.5) / 128);
            lnc[j] = -std::log(invc[j]);
        }
        for (int j = 0; j < 64; ++j) exp2j[j] = std::exp2(j / 64.0);
    }
};
inline const PowerTables powertables;

// The arithmetic of power() for a base that is positive, normal and finite, without
// branches and with integer work in 64 bits only, so that loops over it vectorise; `t`
// receives y ln x for the range check.
inline double powercore(double x, double y, double& t) {
    constexpr std::uint64_t mantissa = 0x000FFFFFFFFFFFFFull, one = 0x3FF0000000000000ull;
    constexpr std::uint64_t twop52 = 0x4330000000000000ull;  // 2^52: small ints sit in its low bits
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const double e = std::bit_cast<double>(((bits >> 52) & 0x7FF) | twop52) - (4503599627370496.0 + 1023);
    const double m = std::bit_cast<double>((bits & mantissa) | one);  // [1, 2)
    const std::uint64_t j = (bits >> 45) & 127;
    const double r = m * powertables.invc[j] - 1;  // |r| < 1/256
    const double r2 = r * r;
    // ln(1 + r) = r - r^2/2 + r^3/3 - ... - r^8/8, in pairs to shorten the dependency chain.
    const double p = (-0.5 + r * (1.0 / 3)) + r2 * ((-0.25 + r * 0.2) + r2 * ((-1.0 / 6 + r * (1.0 / 7)) - r2 * 0.125));
    constexpr double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;
    const double lnx = (e * ln2hi + powertables.lnc[j]) + (r + (r2 * p + e * ln2lo));
    t = y * lnx;
    constexpr double shifter = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to an integer
    constexpr double step = std::numbers::ln2 / 64, stephi = ln2hi / 64, steplo = ln2lo / 64;
    double shifted = t * (1 / step) + shifter;
    // Out-of-range lanes are redone with std::pow; keep their integer work in bounds.
    shifted = shifted < shifter - 65536 ? shifter - 65536 : (shifted > shifter + 65536 ? shifter + 65536 : shifted);
    const double n = shifted - shifter;
    const double q = (t - n * stephi) - n * steplo;  // |q| <= ln 2 / 128
    const double q2 = q * q;
    const double expq = 1 + (q + q2 * ((0.5 + q * (1.0 / 6)) + q2 * ((1.0 / 24 + q * (1.0 / 120)) + q2 * (1.0 / 720))));
    // k = n as an integer, read from the low bits of `shifted` and offset to stay positive.
    const std::uint64_t k = std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(shifter) + (1u << 22);
    const std::uint64_t exponent = (k >> 6) - (1u << 16) + 1023;  // floor(n / 64) + 1023
    return powertables.exp2j[k & 63] * expq * std::bit_cast<double>(exponent << 52);
}

// Whether powercore's result for base x with t = y ln x stands.
inline bool powerinrange(double x, double t) {
    const int biased = static_cast<int>(std::bit_cast<std::uint64_t>(x) >> 52);  // negatives fail
    return biased > 0 && biased < 0x7FF && std::abs(t) < 700;
}

inline double power(double x, double y) {
    double t;
    const double v = powercore(x, y, t);
    return powerinrange(x, t) ? v : std::pow(x, y);
}

// The sRGB linearisation of rgbtoxyz, times 100, for a component v.
inline double linear100(double v) {
    v = v > single(0.04045) ? power((v + single(0.055)) / single(1.055), single(2.4)) : v / single(12.92);
    return v * 100;
}

// linear100 of each 8-bit channel value c, taken as the float c / 255 (as colorfromints
// stores it).
struct LinearTable {
    double value[256];
    LinearTable() {
        for (int c = 0; c < 256; ++c) value[c] = linear100(static_cast<float>(c / 255.0));
    }
};
inline const LinearTable lineartable;

// rgbtoxyz of an 8-bit colour (r / 255, g / 255, b / 255 as floats) with the divisions by
// the white point's components replaced by products with their reciprocals: over all 2^24
// such colours the products round to the very floats the quotients give (the tests check
// every colour), and they cost a fraction of a division.
inline constexpr double xyzinvx = 1.0 / single(95.047), xyzinvy = 1.0 / 100, xyzinvz = 1.0 / single(108.883);
struct Xyz {
    float x, y, z;
};
inline Xyz xyzofbytes(int r, int g, int b) {
    const double R = lineartable.value[r], G = lineartable.value[g], B = lineartable.value[b];
    return {static_cast<float>((single(0.4124) * R + single(0.3576) * G + single(0.1805) * B) * xyzinvx),
            static_cast<float>((single(0.2126) * R + single(0.7152) * G + single(0.0722) * B) * xyzinvy),
            static_cast<float>((single(0.0193) * R + single(0.1192) * G + single(0.9505) * B) * xyzinvz)};
}

}  // namespace pixel::colorcore
