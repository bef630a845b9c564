// The row functions of the bulk path, one set per instruction set, each set compiled in
// its own translation unit (so the sets build in parallel and each stays small).
//
// A row composites n pixels of a 32-bit source onto n pixels of a 32-bit destination
// (R,G,B,A when the flag says so, else B,G,R,A) through one catalogue member, exactly as
// compositeargb does pixel by pixel. Opacity is 1..255 (larger opacities are folded into
// the source alpha by the caller); flags have at least one of the four channel bits.
#pragma once
#include <cstdint>
#include <span>

#include <pixel/composite.h>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PIXEL_X86_VARIANTS 1
#endif

namespace pixel::bulk {

using Row = void (*)(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags);

struct RowEntry {
    BlendFunction function;
    Row row;
};

// The members that work on 8-bit channels, and those that mix in another colour model.
namespace baseline {
std::span<const RowEntry> channelrows();
std::span<const RowEntry> modelrows();
}  // namespace baseline
#ifdef PIXEL_X86_VARIANTS
namespace avx2 {
std::span<const RowEntry> channelrows();
std::span<const RowEntry> modelrows();
}  // namespace avx2
namespace avx512 {
std::span<const RowEntry> channelrows();
std::span<const RowEntry> modelrows();
}  // namespace avx512
#endif

}  // namespace pixel::bulk
