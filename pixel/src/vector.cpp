#include <pixel/vector.h>

namespace pixel {

namespace {
bool baselineonly = false;
}  // namespace

void usebaselineonly(bool on) { baselineonly = on; }

bool usingavx2() {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && !baselineonly;
#else
    return false;
#endif
}

}  // namespace pixel
