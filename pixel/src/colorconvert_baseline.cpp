// The stages of convertcolors for the baseline instruction set (see colorlanes.h).
#include "colorconvertcore.h"

namespace pixel::colorconvertcore::baseline {
namespace {
#include "colorlanes.h"
}  // namespace

void convert(Model from, Model to, const float* in, float* out, std::size_t count) {
    convertbatches(torgbstage(static_cast<int>(from)), fromrgbstage(static_cast<int>(to)), components(from),
                   components(to), in, out, count);
}

}  // namespace pixel::colorconvertcore::baseline

