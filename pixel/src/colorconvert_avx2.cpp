// The stages of convertcolors for the avx2 instruction set (see colorlanes.h).
#include "colorconvertcore.h"

#ifdef PIXEL_COLOUR_VARIANTS
#pragma GCC push_options
#pragma GCC target("avx2")
namespace pixel::colorconvertcore::avx2 {
namespace {
#include "colorlanes.h"
}  // namespace

void convert(Model from, Model to, const float* in, float* out, std::size_t count) {
    convertbatches(torgbstage(static_cast<int>(from)), fromrgbstage(static_cast<int>(to)), components(from),
                   components(to), in, out, count);
}

}  // namespace pixel::colorconvertcore::avx2
#pragma GCC pop_options
#endif

