// The model rows of the bulk path for the avx2 instruction set (see bulkrows.h).
#include "bulkprelude.h"

#ifdef PIXEL_X86_VARIANTS
#pragma GCC push_options
#pragma GCC target("avx2")

namespace pixel::bulk::avx2 {
namespace {
#define PIXEL_VECTOR_BYTES 32
#include "vectorlanes.h"
#include "blockloops.h"
#include "colorlanes.h"
#include "modelbulk.h"
}  // namespace

std::span<const RowEntry> modelrows() { return modelrowset(); }

}  // namespace pixel::bulk::avx2
#pragma GCC pop_options
#endif
