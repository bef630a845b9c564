// The one place that examines the processor for the vector paths.
#include <pixel/simd.h>

#include <atomic>

#include "vectorbuild.h"

namespace pixel {

namespace {

// Read by every thread that runs a vector path (the parallel compositing workers among
// them) while a test or benchmark may set it: an atomic, so each read sees a whole value.
// Every level gives the same bits, so no ordering beyond that is needed.
std::atomic<VectorLevel> cap{VectorLevel::avx512};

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

void capvector(VectorLevel level) { cap.store(level, std::memory_order_relaxed); }

VectorLevel supportedvector() {
    static const VectorLevel best = processorlevel();
    return best;
}

VectorLevel vectorlevel() {
    const VectorLevel best = supportedvector();
    const VectorLevel limit = cap.load(std::memory_order_relaxed);
    return static_cast<int>(best) < static_cast<int>(limit) ? best : limit;
}

}  // namespace pixel
