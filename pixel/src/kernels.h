// The catalogue members that work on 8-bit channels, as inline kernels, so that the bulk
// loops can inline them; the exported blend functions are thin wrappers around these.
#pragma once
#include <pixel/composite.h>

namespace pixel::kernel {

inline void normal(int sr, int sg, int sb, int, int, int, int& r, int& g, int& b) {
    r = sr;
    g = sg;
    b = sb;
}

}  // namespace pixel::kernel

// Every member with an inline kernel, in catalogue order.
#define PIXEL_INLINE_KERNELS(X) X(normal)
