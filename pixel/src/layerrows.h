// Row loops of the layer model for the blend mode normal at full opacity (layerrows.cpp).
#pragma once
#include <cstdint>

#include <pixel/layers.h>
#include <pixel/simd.h>

#include "vectorbuild.h"

namespace pixel::layerrows {

// Composites `w` source words onto `w` destination words in place; words hold bytes in the
// destination's order (the source's first and third bytes swapped first when `swap`).
using Row = void (*)(const std::uint32_t* src, std::uint32_t* dst, int w);
Row normalrow(LayerOperator op, bool premultiplied, bool swap);

// An operator's fractions on the 0..255 scale: fa = p + q e, fb = r + t a (a, e the source's
// and the backdrop's alpha); lighter also clamps.
struct Fractions {
    int p = 0, q = 0, r = 0, t = 0;
    bool lighter = false;
    bool bgra = false;  // the rows hold B,G,R,A (the non-separable modes weigh the channels)
};
Fractions fractionsof(LayerOperator op);
// A W3C mode's rows in double precision: as Row, and unsure[i] set to 1 where pixel i lies
// too near a rounding boundary to be sure, to be recomputed exactly (0 elsewhere).
using ModeRow = void (*)(const std::uint32_t* src, std::uint32_t* dst, int w, Fractions f, std::uint32_t* unsure);
ModeRow moderow(LayerMode mode, bool premultiplied, bool swap);

// Whole rows on vectors, straight on the callers' bytes (any alignment): `w` source pixels
// onto `w` destination pixels in place, the source's first and third bytes traded first
// when its byte order differs. Exactly the values compositelayer gives.
using LaneRow = void (*)(const std::uint8_t* src, std::uint8_t* dst, int w);
// The vector row of a blend mode and operator at full opacity for the instruction set
// `level` (the best one below it this build and processor have), or nullptr where there is
// none: with every operator in both forms, the blend modes normal, multiply, screen,
// overlay, darken, lighten, hard-light, difference and exclusion.
LaneRow lanerow(LayerMode mode, LayerOperator op, bool premultiplied, bool swap, VectorLevel level);
// The other modes' vector rows (color-dodge, color-burn, soft-light and the non-separable
// four) in double precision, for any operator (`f`): as LaneRow, except that a pixel too
// near a rounding boundary to be sure is left as it was and flagged in unsure[i] (1, else
// 0) for the caller to compute exactly; the count of flagged pixels is returned.
using ModeLaneRow = int (*)(const std::uint8_t* src, std::uint8_t* dst, int w, const Fractions& f, std::uint8_t* unsure);
ModeLaneRow modelanerow(LayerMode mode, bool premultiplied, bool swap, VectorLevel level);

}  // namespace pixel::layerrows

// The per-instruction-set units (layerlanes.h) behind lanerow.
namespace pixel::bulk {
namespace baseline {
layerrows::LaneRow layerlanerow(LayerMode mode, LayerOperator op, bool premultiplied, bool swap);
layerrows::ModeLaneRow layermoderow(LayerMode mode, bool premultiplied, bool swap);
}  // namespace baseline
#ifdef PIXEL_X86_VARIANTS
namespace avx2 {
layerrows::LaneRow layerlanerow(LayerMode mode, LayerOperator op, bool premultiplied, bool swap);
layerrows::ModeLaneRow layermoderow(LayerMode mode, bool premultiplied, bool swap);
}  // namespace avx2
namespace avx512 {
layerrows::LaneRow layerlanerow(LayerMode mode, LayerOperator op, bool premultiplied, bool swap);
layerrows::ModeLaneRow layermoderow(LayerMode mode, bool premultiplied, bool swap);
}  // namespace avx512
#endif
}  // namespace pixel::bulk
