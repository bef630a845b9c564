// The model rows of the bulk path for the baseline instruction set (see bulkrows.h).
#include "bulkprelude.h"

namespace pixel::bulk::baseline {
namespace {
#define PIXEL_VECTOR_BYTES 16
#include "vectorlanes.h"
#include "blockloops.h"
#include "colorlanes.h"
#include "modelbulk.h"
}  // namespace

std::span<const RowEntry> modelrows() { return modelrowset(); }

}  // namespace pixel::bulk::baseline
