/*
 * Chooses the vector level kernels may use: the lower of what the processor supports, detected
 * once, and a cap that can change between calls.
 */
#include <pixel/vector.h>

namespace pixel {

namespace {

VectorLevel cap = VectorLevel::avx512;

VectorLevel processorlevel() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw"))
        return VectorLevel::avx512;
    if (__builtin_cpu_supports("avx2")) return VectorLevel::avx2;
#endif
    return VectorLevel::baseline;
}

}  // namespace

void capvector(VectorLevel level) { cap = level; }

VectorLevel vectorlevel() {
    static const VectorLevel best = processorlevel();
    // The enumerators must ascend with capability: with best avx512 and cap avx2, this yields
    // avx2.
    return static_cast<int>(best) < static_cast<int>(cap) ? best : cap;
}

}  // namespace pixel
