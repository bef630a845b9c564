// The row functions of the bulk path, one set per instruction set, each set compiled in
// its own translation units (so the sets build in parallel and each stays small).
//
// A row composites n pixels of a 32-bit source onto n pixels of a 32-bit destination
// (R,G,B,A when the flag says so, else B,G,R,A) through one catalogue member, exactly as
// compositeargb does pixel by pixel. Opacity is 1..255 (larger opacities are folded into
// the source alpha by the caller); flags have at least one of the four channel bits.
//
// Each set's tables are generated from the member table (members.h) in catalogue order;
// the row files check that order when they compile, and the tests check it again for the
// sets this processor runs.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include <pixel/composite.h>
#include <pixel/simd.h>

#include "members.h"
#include "vectorbuild.h"

namespace pixel::bulk {

using Row = void (*)(const std::uint8_t* s, bool srgba, std::uint8_t* d, bool drgba, int n, int opacity, int flags);

struct RowEntry {
    int member;  // the catalogue number (members::Number)
    std::string_view name;
    Row row;
};

// True when the entries' members stand in catalogue order, each at most once.
template <std::size_t N>
constexpr bool inorder(const RowEntry (&rows)[N]) {
    for (std::size_t i = 1; i < N; ++i)
        if (rows[i - 1].member >= rows[i].member) return false;
    return true;
}

// The members that work on 8-bit channels (CHANNEL and PIXEL), and those that mix in
// another colour model (MODEL and MODELTHEN), each in catalogue order.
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

// The row of catalogue member `member` (0 .. members::count - 1) for instruction set
// `level`; a level this build or processor lacks gives the best one below it.
Row rowfor(int member, VectorLevel level);
// The two tables of one instruction set (empty when the build or processor lacks it).
struct RowSets {
    std::span<const RowEntry> channel, model;
};
RowSets rowsets(VectorLevel level);

}  // namespace pixel::bulk
