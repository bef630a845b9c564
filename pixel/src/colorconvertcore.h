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
