// Everything the per-instruction-set row files include before they switch the instruction
// set: the library headers and the shared arithmetic are compiled for the baseline here,
// so that a function shared between translation units never carries wider instructions.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <pixel/blend.h>
#include <pixel/composite.h>

#include "bulkrows.h"
#include "colormath.h"
#include "componentrules.h"
#include "compositecore.h"
#include "kernels.h"

// Lanes widened to 32 bits are wider than a register in some variants; they never cross a
// call boundary between translation units, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace pixel::bulk {


// Tables the row files share. They are made at start-up on any processor, so they live
// here, compiled for the baseline, and not in the row files.

// Each channel value v as colorfromints stores it, widened: (double)(float)(v / 255.0) (a
// division per channel would cost the colour-model rows more than the lookups).
struct UnitTable {
    double value[256];
    UnitTable() {
        for (int v = 0; v < 256; ++v) value[v] = static_cast<float>(v / 255.0);
    }
};
inline const UnitTable unittable;

// floor(65536 / (i + 1)) for i = 1..255 (i = 0, a divisor of 1, is handled apart).
struct Reciprocals {
    alignas(64) std::uint16_t value[256];
    Reciprocals() {
        value[0] = 0;
        for (int i = 1; i < 256; ++i) value[i] = static_cast<std::uint16_t>(65536 / (i + 1));
    }
};
inline const Reciprocals reciprocals;

// The table of a per-channel kernel: entry s << 8 | d is its red result for source red s
// and destination red d (the other channels play no part in these members). Made once,
// safely from any thread, from the kernel itself, so the bits are the kernel's.
template <auto K>
const std::uint8_t* channeltable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536);
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) {
                int r = 0, g = 0, b = 0;
                K(s, 0, 0, d, 0, 0, r, g, b);
                t[static_cast<std::size_t>(s << 8 | d)] = static_cast<std::uint8_t>(r);
            }
        return t;
    }();
    return table.data();
}

}  // namespace pixel::bulk
