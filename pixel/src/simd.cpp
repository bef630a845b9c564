// The one place that examines the processor for the vector paths.
#include <pixel/simd.h>

#include "vectorbuild.h"

namespace pixel {

namespace {

VectorLevel cap = VectorLevel::avx512;

VectorLevel processorlevel() {
#ifdef PIXEL_X86_VARIANTS
    __builtin_cpu_init();  // may run from a static initialiser, before the runtime's own
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return VectorLevel::avx512;
    if (avx2) return VectorLevel::avx2;
#endif
    return VectorLevel::baseline;
}

}  // namespace

void capvector(VectorLevel level) { cap = level; }

VectorLevel supportedvector() {
    static const VectorLevel best = processorlevel();
    return best;
}

VectorLevel vectorlevel() {
    const VectorLevel best = supportedvector();
    return static_cast<int>(best) < static_cast<int>(cap) ? best : cap;
}

}  // namespace pixel
