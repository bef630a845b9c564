// What the layer model's vector row units include before they switch the instruction set
// (see README.md): the bulk path's prelude and the layer rows' types.
#pragma once
#include "bulkprelude.h"
#include "layerrows.h"

namespace pixel::bulk {
using layerrows::LaneRow;

// sqrt(v / 255) for the 256 straight channel values (soft-light's root), made at start-up
// for any processor, so here and not in the row units.
struct RootTable {
    alignas(64) double value[256];
    RootTable() {
        for (int v = 0; v < 256; ++v) value[v] = std::sqrt(v / 255.0);
    }
};
inline const RootTable roottable;
using layerrows::ModeLaneRow;
}  // namespace pixel::bulk
