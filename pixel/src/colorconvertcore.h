// What the per-instruction-set files of convertcolors share, compiled for the baseline
// before they switch the instruction set (their loops inline it).
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <pixel/color.h>

#include "colorestimate.h"
#include "colormath.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PIXEL_COLOUR_VARIANTS 1
#endif

// Lanes wider than a register never cross a call boundary between translation units.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace pixel::colorconvertcore {

constexpr int kBatch = 128;  // colours per batch: the planes stay in the first-level cache
using Plane = float[kBatch];

// Whether q = a x (1/b), for a constant b > 0 and its rounded reciprocal, rounds to the same
// float as a / b. Both roundings err by half a unit of the double, so q lies within two units
// of a / b; the float rounding of a normal float goes the same way for both unless a float
// rounding boundary (a midpoint between floats, whose low 29 double bits are 1 << 28) lies
// within four units. Zero is settled (a / b is then zero or far below the float range, of
// a's sign); subnormal floats, infinities and NaN are not.
inline __attribute__((always_inline)) bool quotientsettled(double q) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(q);
    const std::uint64_t exponent = (bits >> 52) & 0x7FF;
    const std::uint64_t low = bits & 0x1FFFFFFF;
    return (bits << 1) == 0 || (exponent - 897 <= 1150 - 897 && low - ((1u << 28) - 4) > 8);
}

// A float quotient num / b by the product with inv = 1 / b; `need` marks the lanes to redo.
inline __attribute__((always_inline)) float storedquotient(double num, double inv, unsigned char& need) {
    const double q = num * inv;
    need = !quotientsettled(q);
    return static_cast<float>(q);
}

// Redoes the marked lanes (rare) with the division itself; `only` limits them to the lanes
// whose result is the quotient.
inline void fixquotients(const double* num, double b, float* out, const unsigned char* need, int n) {
    unsigned any = 0;
    for (int i = 0; i < n; ++i) any |= need[i];
    if (!any) return;
    for (int i = 0; i < n; ++i)
        if (need[i]) out[i] = static_cast<float>(num[i] / b);
}

}  // namespace pixel::colorconvertcore

namespace pixel::colorconvertcore {
// convertcolors' work for from != to, one instruction set each: count colours from in to out.
namespace baseline {
void convert(Model from, Model to, const float* in, float* out, std::size_t count);
}
#ifdef PIXEL_COLOUR_VARIANTS
namespace avx2 {
void convert(Model from, Model to, const float* in, float* out, std::size_t count);
}
namespace avx512 {
void convert(Model from, Model to, const float* in, float* out, std::size_t count);
}
#endif
}  // namespace pixel::colorconvertcore
