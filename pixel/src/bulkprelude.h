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

// The bytes of the sRGB curve as the XYZ and Lab members give them. Going back to RGB, a
// linear component v above 0.0031308 becomes float(1.055 power(v, 1/2.4) - 0.055), then a
// channel value: trunc(255 x that float clamped to 0..1). Only that byte is ever used, so
// the curve is read off thresholds instead of being evaluated: T[k] is the least v (found
// by bisection over the doubles with the exact expression) whose byte is k or more.
// Lookups go by buckets of v (its exponent and top 8 mantissa bits, 2^-9 <= v < 2): each
// bucket knows how many thresholds lie below it and the one threshold near it, if any.
// Within 2^-40 of a threshold, where the power function's last-bit wobbles could make the
// expression disagree with the ordering, a lane is computed with the expression itself;
// elsewhere the expression is monotonic and the count is its byte. When the buckets cannot
// be made (two thresholds near one bucket), `usable` is false and the rows evaluate.
struct CurveBytes {
    static constexpr int kMantissaBits = 8;
    static constexpr int kBuckets = 10 << kMantissaBits;  // 2^-9 up to 2
    static constexpr std::int64_t kFirstKey = std::int64_t{1023 - 9} << kMantissaBits;
    static constexpr double kGuard = 0x1p-40;  // relative half-width of the computed band
    struct Bucket {
        double below;  // thresholds wholly below the bucket (their bands too)
        double near;   // the threshold whose band meets the bucket; +inf if none
    };
    Bucket bucket[kBuckets];
    float representative[256];  // a float whose channel value is k: (k + 1/2) / 255 by a product
    bool usable = true;

    // The exact expression's byte for a v above 0.0031308.
    static int byteof(double v) {
        float o = static_cast<float>(colorcore::single(1.055) * colorcore::power(v, colorcore::single(1 / 2.4)) -
                                     colorcore::single(0.055));
        o = o >= 0 ? o : 0.0f;
        o = o <= 1 ? o : 1.0f;
        return static_cast<int>(255.0 * static_cast<double>(o));
    }
    static std::int64_t keyof(double v) { return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v) >> (52 - kMantissaBits)); }

    CurveBytes() {
        const double first = std::nextafter(colorcore::single(0.0031308), 2.0), last = 2.0;
        double threshold[256];
        threshold[0] = -INFINITY;
        for (int k = 1; k < 256; ++k) {
            if (byteof(first) >= k) {
                threshold[k] = -INFINITY;
                continue;
            }
            std::uint64_t a = std::bit_cast<std::uint64_t>(first), b = std::bit_cast<std::uint64_t>(last);
            if (byteof(last) < k) {
                usable = false;
                return;
            }
            while (b - a > 1) {
                const std::uint64_t m = a + (b - a) / 2;
                (byteof(std::bit_cast<double>(m)) >= k ? b : a) = m;
            }
            threshold[k] = std::bit_cast<double>(b);
        }
        for (int i = 0; i < kBuckets; ++i) {
            const double start = std::bit_cast<double>(static_cast<std::uint64_t>(kFirstKey + i) << (52 - kMantissaBits));
            const double end =
                i + 1 < kBuckets ? std::bit_cast<double>(static_cast<std::uint64_t>(kFirstKey + i + 1) << (52 - kMantissaBits))
                                 : INFINITY;
            int count = 0, meets = 0;
            double& near = bucket[i].near;
            near = INFINITY;
            for (int k = 1; k < 256; ++k) {
                const double t = threshold[k], g = std::isinf(t) ? 0 : t * kGuard;
                if (t + g <= start) {
                    ++count;
                } else if (t - g < end) {
                    near = t;
                    ++meets;
                }
            }
            bucket[i].below = count;
            if (meets > 1) usable = false;
        }
        for (int k = 0; k < 256; ++k) {
            representative[k] = k == 255 ? 1.0f : static_cast<float>((k + 0.5) * (1.0 / 255));
            if (static_cast<int>(255.0 * static_cast<double>(representative[k])) != k) usable = false;
        }
    }
};
inline const CurveBytes& curvebytes() {
    static const CurveBytes table;
    return table;
}

}  // namespace pixel::bulk
