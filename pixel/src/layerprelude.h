// What the layer model's vector row units include before they switch the instruction set
// (see README.md): the bulk path's prelude and the layer rows' types.
#pragma once
#include "bulkprelude.h"
#include "layerrows.h"

namespace pixel::bulk {
using layerrows::LaneRow;
using layerrows::ModeLaneRow;
}  // namespace pixel::bulk
